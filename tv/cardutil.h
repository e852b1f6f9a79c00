#ifndef CARDUTIL_H
#define CARDUTIL_H

// Static helpers over capture cards, their inputs and input groups.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "zorvtvexp.h"

class CardInput;
class InputInfo;

using InputNameMap = QMap<int, QString>;

// Device nodes of a DVB adapter, as asked of CardUtil::GetDeviceName.
enum dvb_dev_type_t
{
    DVB_DEV_FRONTEND = 1,
    DVB_DEV_DVR,
    DVB_DEV_DEMUX,
    DVB_DEV_CA,
    DVB_DEV_AUDIO,
    DVB_DEV_VIDEO,
};

// One column of a card or an input row. The column must be a column of
// that table, bare or qualified with the table's name; anything else is
// refused (logged, null text or false) before a statement is made.
ZTV_PUBLIC QString get_on_cardid(const QString &to_get, uint cardid);
ZTV_PUBLIC bool    set_on_source(const QString &to_set, uint cardid,
                                 uint sourceid, const QString &value);
ZTV_PUBLIC QString get_on_inputid(const QString &to_get, uint inputid);
ZTV_PUBLIC bool    set_on_input(const QString &to_set, uint inputid,
                                const QString &value);

class ZTV_PUBLIC CardUtil
{
  public:
    enum CardTypeCode
    {
        ERROR_OPEN    = 0,
        ERROR_UNKNOWN = 1,
        ERROR_PROBE   = 2,
        QPSK          = 3,
        QAM           = 4,
        OFDM          = 5,
        ATSC          = 6,
        V4L           = 7,
        MPEG          = 8,
        FIREWIRE      = 9,
        HDHOMERUN     = 10,
        FREEBOX       = 11,
        HDPVR         = 12,
        DVB_S2        = 13,
        IMPORT        = 14,
        DEMO          = 15,
        ASI           = 16,
        CETON         = 17,
    };

    static const char kDefaultDVBRoot[];

    // ---- card types ----
    static CardTypeCode toCardType(const QString &name);
    static bool IsEncoder(const QString &rawtype);
    static bool IsUnscanable(const QString &rawtype);
    static bool IsEITCapable(const QString &rawtype);
    static bool IsTuningAnalog(const QString &rawtype);
    static bool IsTuningDigital(const QString &rawtype);
    static bool IsTuningVirtual(const QString &rawtype);
    static bool IsSingleInputCard(const QString &rawtype);
    static bool IsTunerSharingCapable(const QString &rawtype);
    static bool IsChannelChangeDiscontinuous(const QString &rawtype);
    static bool IsV4L(const QString &rawtype);
    static bool IsDVBCardType(const QString &card_type);
    static bool IsDVB(uint cardid);
    static bool IsCableCardPresent(uint cardid, const QString &cardType);
    static QString GetScanableCardTypes(void);

    static QString ProbeDVBType(const QString &device);
    static QString ProbeDVBFrontendName(const QString &device);
    static bool    HasDVBCRCBug(const QString &device);
    static uint    GetMinSignalMonitoringDelay(const QString &device);
    static QString ProbeSubTypeName(uint cardid);

    static int     GetValueInt(const QString &col, uint cardid);
    static bool    SetValue(const QString &col, uint cardid, uint sourceid,
                            const QString &val);
    static bool    SetValue(const QString &col, uint cardid, uint sourceid,
                            int val);
    static bool    SetInputValue(const QString &col, uint inputid,
                                 const QString &val);
    static bool    SetInputValue(const QString &col, uint inputid, int val);
    static QString GetRawCardType(uint cardid);
    static QString GetVideoDevice(uint cardid);
    static QString GetAudioDevice(uint cardid);
    static QString GetVBIDevice(uint cardid);

    // ---- card rows ----
    static int  CreateCaptureCard(const QString &videodevice,
                                  const QString &audiodevice,
                                  const QString &vbidevice,
                                  const QString &cardtype,
                                  uint audioratelimit,
                                  const QString &hostname,
                                  uint dvb_swfilter,
                                  uint dvb_sat_type,
                                  bool dvb_wait_for_seqstart,
                                  bool skipbtaudio,
                                  bool dvb_on_demand,
                                  uint dvb_diseqc_type,
                                  uint firewire_speed,
                                  const QString &firewire_model,
                                  uint firewire_connection,
                                  uint signal_timeout,
                                  uint channel_timeout,
                                  uint dvb_tuning_delay,
                                  uint contrast,
                                  uint brightness,
                                  uint colour,
                                  uint hue,
                                  uint diseqcid,
                                  bool dvb_eitscan);
    static bool DeleteCard(uint cardid);
    static bool DeleteAllCards(void);
    static std::vector<uint> GetCardList(void);

    static std::vector<uint> GetCardIDs(QString videodevice,
                                        QString rawtype = QString(),
                                        QString hostname = QString());
    static uint GetFirstCardID(const QString &videodevice);
    static std::vector<uint> GetCardIDs(uint sourceid);

    static bool CloneCard(uint src_cardid, uint dst_cardid);
    static std::vector<uint> GetCloneCardIDs(uint cardid);
    static bool IsTunerShared(uint cardidA, uint cardidB);

    static bool        IsCardTypePresent(const QString &rawtype,
                                         QString hostname = QString());
    static QStringList GetCardTypes(void);
    static QStringList GetVideoDevices(const QString &rawtype,
                                       QString hostname = QString());
    // The DVB root is "/dev/dvb" unless a caller (a test) names another.
    static QStringList ProbeVideoDevices(const QString &rawtype,
                                         const QString &dvbRoot = kDefaultDVBRoot);

    static QString GetDeviceName(dvb_dev_type_t type, const QString &device);
    static QString GetFirewireChangerNode(uint inputid);
    static QString GetFirewireChangerModel(uint inputid);
    static bool    HDHRdoesDVB(const QString &device);
    static QString GetHDHRdesc(const QString &device);
    static int     GetASIDeviceNumber(const QString &device,
                                      QString *error = nullptr);
    static uint    GetASIBufferSize(uint cardid, QString *error = nullptr);
    static uint    GetASINumBuffers(uint cardid, QString *error = nullptr);
    static int     GetASIMode(uint cardid, QString *error = nullptr);
    static bool    SetASIMode(uint cardid, uint mode, QString *error = nullptr);

    static QString GetDisplayName(uint cardid, const QString &inputname);
    static QString GetDisplayName(uint cardid, uint sourceid);
    static bool    GetV4LInfo(int videofd, QString &card, QString &driver);

    // ---- card inputs ----
    static int         GetCardInputID(uint cardid, const QString &channum,
                                      QString &inputname);
    static QString     GetStartInput(uint cardid);
    static QStringList GetInputNames(uint cardid, uint sourceid = 0);
    static bool        GetInputInfo(InputInfo &info,
                                    std::vector<uint> *groupids = nullptr);
    static uint        GetCardID(uint inputid);
    static QString     GetInputName(uint inputid);
    static QString     GetStartingChannel(uint inputid);
    static QString     GetDisplayName(uint inputid);
    static uint        GetInputID(uint cardid, const QString &inputname);
    static uint        GetInputID(uint cardid, uint sourceid);
    static uint        GetSourceID(uint inputid);
    static std::vector<uint> GetAllInputIDs(void);
    static std::vector<uint> GetInputIDs(uint cardid);
    static uint        GetQuickTuning(uint cardid, const QString &inputname);
    static bool        GetTimeouts(uint cardid, uint &signal_timeout,
                                   uint &channel_timeout);
    static bool        IsInNeedOfExternalInputConf(uint cardid);
    static bool        SetStartChannel(uint inputid, const QString &channum);
    static int         CreateCardInput(uint cardid,
                                       uint sourceid,
                                       const QString &inputname,
                                       const QString &externalcommand,
                                       const QString &changer_device,
                                       const QString &changer_model,
                                       const QString &hostname,
                                       const QString &tunechan,
                                       const QString &startchan,
                                       const QString &displayname,
                                       bool dishnet_eit,
                                       uint recpriority,
                                       uint quicktune,
                                       uint schedorder,
                                       uint livetvorder);
    static bool        DeleteInput(uint inputid);
    static bool        DeleteOrphanInputs(void);

    static bool         hasV4L2(int videofd);
    static bool         GetV4LInfo(int videofd, QString &card, QString &driver,
                                   uint32_t &version, uint32_t &capabilities);
    static InputNameMap ProbeV4LVideoInputs(int videofd, bool &ok);
    static InputNameMap ProbeV4LAudioInputs(int videofd, bool &ok);
    static InputNameMap GetConfiguredDVBInputs(uint cardid);
    static QStringList  ProbeVideoInputs(const QString &device,
                                         const QString &rawtype);
    static QStringList  ProbeAudioInputs(const QString &device,
                                         const QString &rawtype);
    static QStringList  ProbeV4LVideoInputs(const QString &device);
    static QStringList  ProbeV4LAudioInputs(const QString &device);
    static QStringList  ProbeDVBInputs(const QString &device);
    static QString      GetDeviceLabel(const QString &cardtype,
                                       const QString &videodevice);
    static QString      GetDeviceLabel(uint cardid);
    // Appends one label and one new CardInput (the caller's to delete)
    // per input the card offers.
    static void         GetCardInputs(uint cardid,
                                      const QString &device,
                                      const QString &cardtype,
                                      QStringList &inputLabels,
                                      QList<CardInput *> &cardInputs);

    // ---- input groups ----
    static uint CreateInputGroup(const QString &name);
    static bool CreateInputGroupIfNeeded(uint cardid);
    static bool LinkInputGroup(uint inputid, uint inputgroupid);
    // Both ids 0: drops every row whose input is gone.
    static bool UnlinkInputGroup(uint inputid, uint inputgroupid);
    static std::vector<uint> GetInputGroups(uint inputid);
    static std::vector<uint> GetSharedInputGroups(uint cardid);
    static std::vector<uint> GetGroupCardIDs(uint inputgroupid);
    static std::vector<uint> GetConflictingCards(uint inputid,
                                                 uint exclude_cardid);

  private:
    CardUtil(void) = delete;
};

#endif // CARDUTIL_H
