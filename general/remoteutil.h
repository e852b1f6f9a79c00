#ifndef REMOTEUTIL_H
#define REMOTEUTIL_H

// Blocking questions to the master backend about recordings and the
// backend's state. Each call sends one request through the core context's
// command connection and maps a failed or short reply to a neutral result
// (false, 0, an invalid time, an empty or null list); none retries on its
// own. They may be called from any thread.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

#include "zorvexp.h"

class ProgramInfo;
class QFile;

// Lists of new records: the caller owns the list and every record in it.

// Sort order < 0 descending, 0 unsorted, > 0 ascending; null when nothing
// was read.
ZORV_PUBLIC std::vector<ProgramInfo *> *RemoteGetRecordedList(int sort);
ZORV_PUBLIC bool RemoteGetLoad(float load[3]);
ZORV_PUBLIC bool RemoteGetUptime(int32_t &uptime);
ZORV_PUBLIC bool RemoteGetMemStats(int &totalMB, int &freeMB, int &totalVM,
                                   int &freeVM);
// May make the record's path name the local path the backend gave.
ZORV_PUBLIC bool RemoteCheckFile(const ProgramInfo *pginfo,
                                 bool checkSlaves = true);
ZORV_PUBLIC bool RemoteDeleteRecording(uint chanid, const QDateTime &recstartts,
                                       bool forceMetadataDelete,
                                       bool forgetHistory);
ZORV_PUBLIC bool RemoteUndeleteRecording(uint chanid,
                                         const QDateTime &recstartts);
ZORV_PUBLIC void RemoteGetAllScheduledRecordings(
    std::vector<ProgramInfo *> &scheduledlist);
ZORV_PUBLIC void RemoteGetAllExpiringRecordings(
    std::vector<ProgramInfo *> &expiringlist);
// Appends the programs of the reply to the request; returns how many.
ZORV_PUBLIC uint RemoteGetRecordingList(std::vector<ProgramInfo *> &reclist,
                                        QStringList &strList);
// Never null.
ZORV_PUBLIC std::vector<ProgramInfo *> *RemoteGetConflictList(
    const ProgramInfo *pginfo);
ZORV_PUBLIC QDateTime RemoteGetPreviewLastModified(const ProgramInfo *pginfo);
// Brings the cache file up to date with the backend's preview; the time of
// that preview, or an invalid time when there is no usable one.
ZORV_PUBLIC QDateTime RemoteGetPreviewIfModified(const ProgramInfo &pginfo,
                                                 const QString &cachefile);
ZORV_PUBLIC bool RemoteFillProgramInfo(ProgramInfo &pginfo,
                                       const QString &playbackhostname);
ZORV_PUBLIC QStringList RemoteRecordings(void);
// Bit n-1 set for each recording recorder n of 1 to 32.
ZORV_PUBLIC uint RemoteGetRecordingMask(void);
ZORV_PUBLIC int RemoteGetFreeRecorderCount(void);
ZORV_PUBLIC bool RemoteGetFileList(const QString &host, const QString &path,
                                   QStringList *list, QString sgroup,
                                   bool fileNamesOnly = false);
ZORV_PUBLIC int RemoteCheckForRecording(const ProgramInfo *pginfo);
// 0 not recording, 1 recording in its slot, 2 started early, 3 running late.
ZORV_PUBLIC int RemoteGetRecordingStatus(const ProgramInfo *pginfo,
                                         int overrecsecs, int underrecsecs);
// Never null.
ZORV_PUBLIC std::vector<ProgramInfo *> *RemoteGetCurrentlyRecordingList(void);
ZORV_PUBLIC bool RemoteGetActiveBackends(QStringList *list);

// A preview image sent as its length, 16-bit checksum and base64 text:
// the decoded bytes cut to the length and checked against the checksum.
// False, with an empty image, when it is too short or the sum differs;
// the failure is logged after logPrefix.
ZORV_PUBLIC bool DecodePreviewData(const QString &length,
                                   const QString &checksum,
                                   const QString &base64,
                                   const QString &logPrefix,
                                   QByteArray &image);
// Writes all of data to the open file, carrying on after short writes; a
// write that stores nothing counts as a failure, and five in a row (50 ms
// apart) give up. False when bytes are left.
ZORV_PUBLIC bool WritePreviewData(QFile &file, const QByteArray &data);

// Writes part of a preview to its cache file; tests put one in that fails
// or stores nothing. An empty function restores the file's own write.
using PreviewWriteFunction =
    std::function<qint64(QFile &file, const char *data, qint64 len)>;
ZORV_PUBLIC void SetPreviewWriteFunctionForTesting(
    const PreviewWriteFunction &func);

#endif // REMOTEUTIL_H
