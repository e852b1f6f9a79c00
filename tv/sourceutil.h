#ifndef SOURCEUTIL_H
#define SOURCEUTIL_H

// Static helpers over one video source and what hangs off it.

#include <QString>

#include <vector>

#include "zorvtvexp.h"

class ZTV_PUBLIC SourceUtil
{
  public:
    static bool    HasDigitalChannel(uint sourceid);
    // Null when the source does not exist.
    static QString GetSourceName(uint sourceid);
    static QString GetChannelSeparator(uint sourceid);
    static QString GetChannelFormat(uint sourceid);
    static uint    GetChannelCount(uint sourceid);
    static std::vector<uint> GetMplexIDs(uint sourceid);
    static bool    GetListingsLoginData(uint sourceid,
                                        QString &grabber, QString &userid,
                                        QString &passwd, QString &lineupid);
    static uint    GetConnectionCount(uint sourceid);
    static bool    IsProperlyConnected(uint sourceid, bool strict = false);
    static bool    IsEncoder(uint sourceid, bool strict = false);
    static bool    IsUnscanable(uint sourceid);
    static bool    IsCableCardPresent(uint sourceid);
    static bool    IsAnySourceScanable(void);

    // Runs the listings loader for the source (0: all) and waits for it;
    // true only when it ran and exited with status 0.
    static bool    UpdateChannelsFromListings(uint sourceid,
                                              const QString &cardtype = QString(),
                                              bool argumentList = false);

    static bool    UpdateSource(uint sourceid, const QString &sourcename,
                                const QString &grabber, const QString &userid,
                                const QString &freqtable, const QString &lineupid,
                                const QString &password, bool useeit,
                                const QString &configpath, int nitid);
    static int     CreateSource(const QString &sourcename,
                                const QString &grabber, const QString &userid,
                                const QString &freqtable, const QString &lineupid,
                                const QString &password, bool useeit,
                                const QString &configpath, int nitid);
    static bool    DeleteSource(uint sourceid);
    static bool    DeleteAllSources(void);

  private:
    SourceUtil(void) = delete;
};

#endif // SOURCEUTIL_H
