#ifndef TVREC_P_H
#define TVREC_P_H

// The recorder controller's helpers that keep no controller state, apart
// from the controller so that the tests can reach them.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "channelutil.h"
#include "zorvtvexp.h"

class DTVChannel;
class DTVSignalMonitor;
class RecordingInfo;
class RecordingProfile;
class LiveTVChain;

// Capture cards with an id below cardid, all of them for 0; -1 when the
// count cannot be read.
ZTV_PUBLIC int no_capturecards(uint cardid);
// Whether a video source of the card's inputs collects broadcast guide
// data, respectively the satellite operator's long-range guide data.
ZTV_PUBLIC bool get_use_eit(uint cardid);
ZTV_PUBLIC bool is_dishnet_eit(uint cardid);
// Seconds by which the card's first active guide-data scan is put off, so
// that the cards of a host spread their first scans over one transport
// time-out.
ZTV_PUBLIC int eit_scan_start_offset(uint cardid, int timeout);

// Loads the profile that records rec on the card type ("Live TV" with a
// chain, the rule's profile otherwise, "Default" when that is missing);
// answers its name.
ZTV_PUBLIC QString load_profile(const QString &cardtype, LiveTVChain *tvchain,
                                RecordingInfo *rec, RecordingProfile &profile);
// Queues the jobs of rec that start at once and answers the mask of those
// still to queue when it finishes.
ZTV_PUBLIC int prepare_auto_run_jobs(RecordingInfo *rec,
                                     RecordingProfile &profile,
                                     bool on_host, bool transcode_first,
                                     bool flag_early);

// The PIDs of the tables the monitor's cached MGT lists, each with the
// table id of its class, for the channel's PID cache.
ZTV_PUBLIC void get_pids_to_cache(DTVSignalMonitor *dtvMon,
                                  pid_cache_t &pid_cache);
// Adds the cached terrestrial and cable VCT PIDs of the channel to the
// monitor's ATSC stream data; true when there was one.
ZTV_PUBLIC bool apply_cached_pids(DTVSignalMonitor *dtvMon,
                                  const DTVChannel *channel);

// A time in the ISO form of the controller's events and log lines.
QString iso_time(const QDateTime &dt);
// The time with its milliseconds dropped, as recordings store it.
QDateTime whole_seconds(const QDateTime &dt);
// Sends a controller event through the core context, when there is one.
void dispatch_event(const QString &message,
                    const QStringList &extra = QStringList());

// Forgets which recordings were finished lately, for the tests.
ZTV_PUBLIC void ResetRecentlyFinishedForTesting(void);

#endif // TVREC_P_H
