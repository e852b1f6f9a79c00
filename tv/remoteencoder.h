#ifndef REMOTEENCODER_H
#define REMOTEENCODER_H

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "programinfo.h"
#include "videoouttypes.h"
#include "zorvtvexp.h"

class ZorvSocket;

// A program's handle on one recorder of a backend. It talks to the backend
// that owns the recorder over a command connection of its own, announced
// as a playback client, opened on the first request and again after any
// failed exchange; nothing is ever resent. Members may be called from
// several threads: one exchange at a time uses the connection.
class ZTV_PUBLIC RemoteEncoder
{
  public:
    // Connects nothing yet. A negative number means that no recorder was
    // found; the port is taken as unsigned.
    RemoteEncoder(int num, const QString &host, short port);
    ~RemoteEncoder();

    RemoteEncoder(const RemoteEncoder &) = delete;
    RemoteEncoder &operator=(const RemoteEncoder &) = delete;

    bool Setup(void);
    bool IsValidRecorder(void) const { return m_number >= 0; }
    int GetRecorderNumber(void) const { return m_number; }

    // One exchange; the reply replaces the list. A reply shorter than
    // min_reply_length (0: any) counts as failed.
    bool SendReceiveStringList(QStringList &strlist,
                               uint min_reply_length = 0);
    // Whether the last exchange failed; reading it clears it.
    bool GetErrorStatus(void);

    bool IsRecording(bool *ok = nullptr);
    // Owned by the caller; null when the recorder has no recording.
    ProgramInfo *GetRecording(void);
    float GetFrameRate(void);
    long long GetFramesWritten(void);
    // The count of the last successful GetFramesWritten, without asking.
    long long GetCachedFramesWritten(void) const;
    long long GetFilePosition(void);
    long long GetMaxBitrate(void);
    int64_t GetKeyframePosition(uint64_t desired);
    // Adds the recorder's pairs from start to end (-1: to the end); the
    // map is not cleared first.
    void FillPositionMap(int64_t start, int64_t end,
                         frm_offset_map_t &positionMap);
    void FillDurationMap(int64_t start, int64_t end,
                         frm_offset_map_t &durationMap);
    void CancelNextRecording(bool cancel);
    void FrontendReady(void);
    void StopPlaying(void);
    void SpawnLiveTV(const QString &chainid, bool pip,
                     const QString &startchan);
    void StopLiveTV(void);
    void PauseRecorder(void);
    void FinishRecording(void);
    void SetLiveRecording(bool recording);
    // From the cache until a channel, input or pause change; "Error" when
    // it cannot be read.
    QString GetInput(void);
    QString SetInput(const QString &input);
    void ToggleChannelFavorite(const QString &changroupname);
    void ChangeChannel(int channeldirection);
    void SetChannel(const QString &channel);
    int SetSignalMonitoringRate(int rate, bool notifyFrontend = true);
    // Milliseconds; 4294967295 when none is known. Read from the database
    // once per input for the life of the object.
    uint GetSignalLockTimeout(const QString &input);
    // Brightness, contrast, colour and hue only; -1 for any other.
    int GetPictureAttribute(PictureAttribute attr);
    int ChangePictureAttribute(PictureAdjustType type, PictureAttribute attr,
                               bool up);
    void ChangeDeinterlacer(int deint_mode);
    bool CheckChannel(const QString &channel);
    bool ShouldSwitchToAnotherCard(const QString &channelid);
    // The outs change only when the backend answered.
    bool CheckChannelPrefix(const QString &prefix,
                            uint &complete_valid_channel_on_rec,
                            bool &is_extra_char_useful,
                            QString &needed_spacer);
    // The strings go out as the position to move from and come back as
    // the program found; they stay as they were when nothing came back.
    void GetNextProgram(int direction, QString &title, QString &subtitle,
                        QString &desc, QString &category, QString &starttime,
                        QString &endtime, QString &callsign,
                        QString &iconpath, QString &channelname,
                        QString &chanid, QString &seriesid,
                        QString &programid);
    void GetChannelInfo(QHash<QString, QString> &infoMap, uint chanid = 0);
    bool SetChannelInfo(const QHash<QString, QString> &infoMap);

  private:
    bool SetupLocked(void);
    void ForgetInput(void);
    QStringList Request(const QString &command) const;
    void FillMap(const QString &command, int64_t start, int64_t end,
                 frm_offset_map_t &map);

    int                  m_number;
    ZorvSocket          *m_socket {nullptr};
    // Held for each whole exchange and for the caches below.
    mutable QMutex       m_lock;
    QString              m_host;
    quint16              m_port;
    QString              m_inputCache;
    bool                 m_errored {false};
    long long            m_framesWrittenCache {0};
    QMap<QString, uint>  m_lockTimeoutCache;
};

#endif // REMOTEENCODER_H
