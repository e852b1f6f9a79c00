#ifndef SCANSTREAMDATA_H
#define SCANSTREAMDATA_H

// The channel scanner's table demultiplexer: the ATSC and the DVB stream
// data joined over one base, so that every section goes through both
// dispatchers and every table is cached, and afterwards which SI standard
// the transport follows can be told.

#include <cstdint>

#include <QString>

#include "mpeg/atscstreamdata.h"
#include "mpeg/dvbstreamdata.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC ScanStreamData : virtual public MPEGStreamData,
                                  public ATSCStreamData,
                                  public DVBStreamData
{
  public:
    explicit ScanStreamData(bool no_default_pid = false);
    ~ScanStreamData() override;

    void Reset(void) override;
    void Reset(int desiredProgram) override { ATSCStreamData::Reset(desiredProgram); }
    using ATSCStreamData::Reset;
    using DVBStreamData::Reset;

    bool IsRedundant(uint32_t pid, const PSIPTable &psip) const override;
    bool HandleTables(uint32_t pid, const PSIPTable &psip) override;

    // A scan never opens EIT PIDs.
    bool HasEITPIDChanges(const uint_vec_t & /*in_use_pids*/) const override
    {
        return false;
    }
    bool GetEITPIDChanges(const uint_vec_t & /*in_use_pids*/,
                          uint_vec_t & /*add_pids*/,
                          uint_vec_t & /*del_pids*/) const override
    {
        return false;
    }

    // "atsc", "dvb", "opencable" or "mpeg"; only the guess "dvb" changes
    // the answer.
    QString GetSIStandard(const QString &guess = "mpeg") const;

    // Freesat's additional service information on PID 0xF01; the PID is
    // listened to from the next Reset on.
    void SetFreesatAdditionalSI(bool freesat_si);

    // Both parts name these alike.
    using ATSCStreamData::SetVersionEIT;
    using DVBStreamData::SetVersionEIT;

  protected:
    bool DeleteCachedTable(const PSIPTable *psip) const override;

  private:
    bool                m_dvbUkFreesatSi {false};
    bool                m_noDefaultPid;
};

#endif // SCANSTREAMDATA_H
