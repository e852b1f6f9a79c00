#ifndef STREAMLISTENERS_H
#define STREAMLISTENERS_H

// What the table demultiplexer reports, one interface per kind of consumer.
// A consumer registers itself on the stream data and is called back on the
// thread that feeds it. Tables are passed for the duration of the call
// only: the demultiplexer deletes them when the listeners return, so a
// listener copies what it keeps.

#include <cstdint>

#include "zorvtvexp.h"

class TSPacket;
class ProgramAssociationTable;
class ConditionalAccessTable;
class ProgramMapTable;
class SpliceInformationTable;
class EITHelper;

class ZTV_PUBLIC TSPacketListener
{
  public:
    virtual bool ProcessTSPacket(const TSPacket &tspacket) = 0;
    // Packets of PIDs that are not written but arrive scrambled.
    virtual bool ProcessScrambledTSPacket(const TSPacket & /*tspacket*/)
    {
        return true;
    }

  protected:
    virtual ~TSPacketListener() = default;
};

class ZTV_PUBLIC TSPacketListenerAV
{
  public:
    virtual bool ProcessVideoTSPacket(const TSPacket &tspacket) = 0;
    virtual bool ProcessAudioTSPacket(const TSPacket &tspacket) = 0;

  protected:
    virtual ~TSPacketListenerAV() = default;
};

class ZTV_PUBLIC MPEGStreamListener
{
  protected:
    virtual ~MPEGStreamListener() = default;

  public:
    virtual void HandlePAT(const ProgramAssociationTable *pat) = 0;
    virtual void HandleCAT(const ConditionalAccessTable *cat) = 0;
    virtual void HandlePMT(uint32_t program_num, const ProgramMapTable *pmt) = 0;
    // encrypted is true while the status is unknown or encrypted.
    virtual void HandleEncryptionStatus(uint32_t program_number,
                                        bool encrypted) = 0;
    virtual void HandleSplice(const SpliceInformationTable * /*sit*/) {}
};

// The rewritten one-program tables; non-const because the recorder sets
// their continuity counters as it writes them. Either may be null.
class ZTV_PUBLIC MPEGSingleProgramStreamListener
{
  protected:
    virtual ~MPEGSingleProgramStreamListener() = default;

  public:
    virtual void HandleSingleProgramPAT(ProgramAssociationTable *pat,
                                        bool insert) = 0;
    virtual void HandleSingleProgramPMT(ProgramMapTable *pmt,
                                        bool insert) = 0;
};

// How the guide-data collector attaches to a stream data.
class ZTV_PUBLIC EITSource
{
  protected:
    virtual ~EITSource() = default;

  public:
    virtual void SetEITHelper(EITHelper *helper) = 0;
    virtual void SetEITRate(float rate) = 0;
};

#endif // STREAMLISTENERS_H
