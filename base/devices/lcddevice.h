#ifndef LCDDEVICE_H
#define LCDDEVICE_H

#include <atomic>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include "zorvbaseexp.h"

class QTcpSocket;
class QTimer;

enum CHECKED_STATE : int
{
    CHECKED = 0,
    UNCHECKED,
    NOTCHECKABLE
};

enum TEXT_ALIGNMENT : int
{
    ALIGN_LEFT = 0,
    ALIGN_RIGHT,
    ALIGN_CENTERED
};

// One line of a menu on the panel.
class ZBASE_PUBLIC LCDMenuItem
{
  public:
    LCDMenuItem(bool item_selected, CHECKED_STATE item_checked,
                const QString &item_name, unsigned int item_indent = 0,
                bool item_scroll = false)
        : m_selected(item_selected), m_checked(item_checked),
          m_name(item_name), m_scroll(item_scroll), m_indent(item_indent),
          m_scrollPosition(item_indent) {}

    CHECKED_STATE isChecked(void) const { return m_checked; }
    bool isSelected(void) const { return m_selected; }
    QString ItemName(void) const { return m_name; }
    bool Scroll(void) const { return m_scroll; }
    unsigned int getIndent(void) const { return m_indent; }
    unsigned int getScrollPos(void) const { return m_scrollPosition; }

    void setChecked(CHECKED_STATE value) { m_checked = value; }
    void setSelected(bool value) { m_selected = value; }
    void setItemName(const QString &value) { m_name = value; }
    void setScroll(bool value) { m_scroll = value; }
    void setIndent(unsigned int value) { m_indent = value; }
    void setScrollPos(unsigned int value) { m_scrollPosition = value; }
    void incrementScrollPos(void) { ++m_scrollPosition; }

  private:
    bool          m_selected;
    CHECKED_STATE m_checked;
    QString       m_name;
    bool          m_scroll;
    unsigned int  m_indent;
    unsigned int  m_scrollPosition;
};

// One text of the panel's generic screen.
class ZBASE_PUBLIC LCDTextItem
{
  public:
    LCDTextItem(unsigned int row, TEXT_ALIGNMENT align, const QString &text,
                const QString &screen = "Generic", bool scroll = false,
                const QString &widget = "textWidget")
        : m_itemRow(row), m_itemAlignment(align), m_itemText(text),
          m_itemScreen(screen), m_itemWidget(widget),
          m_itemScrollable(scroll) {}

    unsigned int getRow(void) const { return m_itemRow; }
    TEXT_ALIGNMENT getAlignment(void) const { return m_itemAlignment; }
    QString getText(void) const { return m_itemText; }
    QString getScreen(void) const { return m_itemScreen; }
    QString getWidget(void) const { return m_itemWidget; }
    bool getScroll(void) const { return m_itemScrollable; }

    void setRow(unsigned int value) { m_itemRow = value; }
    void setAlignment(TEXT_ALIGNMENT value) { m_itemAlignment = value; }
    void setText(const QString &value) { m_itemText = value; }
    void setScreen(const QString &value) { m_itemScreen = value; }
    void setWidget(const QString &value) { m_itemWidget = value; }
    void setScrollable(bool value) { m_itemScrollable = value; }

  private:
    unsigned int   m_itemRow;
    TEXT_ALIGNMENT m_itemAlignment;
    QString        m_itemText;
    QString        m_itemScreen;
    QString        m_itemWidget;
    bool           m_itemScrollable;
};

// LED groups of the panel: the client only masks and combines the bits,
// the server decides what they light.
enum LCDSpeakerSet
{
    SPEAKER_MASK = 0x00000030,
    SPEAKER_LR   = 1 << 4,
    SPEAKER_51   = 2 << 4,
    SPEAKER_71   = 3 << 4
};

enum LCDAudioFormatSet
{
    AUDIO_MASK  = 0x0007e000,
    AUDIO_MP3   = 1 << 13,
    AUDIO_OGG   = 2 << 13,
    AUDIO_WMA2  = 3 << 13,
    AUDIO_WAV   = 4 << 13,
    AUDIO_MPEG2 = 8 << 13,
    AUDIO_AC3   = 16 << 13,
    AUDIO_DTS   = 24 << 13,
    AUDIO_WMA   = 32 << 13
};

enum LCDVideoFormatSet
{
    VIDEO_MASK = 0x00380000,
    VIDEO_MPG  = 1 << 19,
    VIDEO_DIVX = 2 << 19,
    VIDEO_XVID = 4 << 19
};

enum LCDTunerSet
{
    TUNER_MASK = 0x00001880
};

enum LCDVideoSourceSet
{
    VSRC_MASK = 0x00000300
};

enum LCDFunctionSet
{
    FUNC_MASK  = 0x0000000e,
    FUNC_MEDIA = 2 << 1,
    FUNC_TV    = 5 << 1
};

enum LCDVariousFlags
{
    VARIOUS_HDTV  = 0x00000200,
    VARIOUS_SPDIF = 0x00000400
};

// Client of the front-panel display server: one per process, reached
// through LCD::Get. Commands are dropped until the server has greeted.
class ZBASE_PUBLIC LCD : public QObject
{
    Q_OBJECT

  public:
    using LEDMaskProvider = int (*)(void);

    ~LCD() override;

    LCD(const LCD &) = delete;
    LCD &operator=(const LCD &) = delete;

    static LCD *Get(void);
    static void SetupLCD(void);

    bool connectToHost(const QString &hostname, unsigned int port);
    void sendToServer(const QString &someText);

    void switchToTime(void);
    void switchToNothing(void);
    void switchToChannel(const QString &channum = "",
                         const QString &title = "",
                         const QString &subtitle = "");
    void switchToMusic(const QString &artist, const QString &album,
                       const QString &track);
    void switchToVolume(const QString &app_name);
    void switchToMenu(const QList<LCDMenuItem> &menuItems,
                      const QString &app_name = "", bool popMenu = true);
    void switchToGeneric(const QList<LCDTextItem> &textItems);

    void setChannelProgress(const QString &time, float value);
    void setGenericProgress(float value);
    void setGenericBusy(void);
    void setMusicProgress(const QString &time, float value);
    void setMusicShuffle(int shuffle);
    void setMusicRepeat(int repeat);
    void setVolumeLevel(float value);

    void setSpeakerLEDs(LCDSpeakerSet speaker, bool on);
    void setAudioFormatLEDs(LCDAudioFormatSet acodec, bool on);
    void setVideoFormatLEDs(LCDVideoFormatSet vcodec, bool on);
    void setVideoSrcLEDs(LCDVideoSourceSet vsrc, bool on);
    void setFunctionLEDs(LCDFunctionSet func, bool on);
    void setTunerLEDs(LCDTunerSet tuner, bool on);
    void setVariousLEDs(LCDVariousFlags various, bool on);

    void stopAll(void);
    void resetServer(void);
    void shutdown(void);

    void setupLEDs(LEDMaskProvider LedMaskFunc);

    int getLCDWidth(void) const { return m_lcdWidth; }
    int getLCDHeight(void) const { return m_lcdHeight; }

    static QString quotedString(const QString &string);

    bool startLCDServer(void);

  public slots:
    void restartConnection(void);
    void outputLEDs(void);

  private slots:
    void ReadyRead(void);
    void Disconnected(void);

  private:
    LCD(void);

    void init(void);
    void handleReply(const QString &reply);
    void handleKeyPress(const QString &keyPressed);
    void updateLEDs(int clear, int set);

    static LCD  *m_lcd;
    static bool  m_enabled;
    static bool  m_serverUnavailable;

    QTcpSocket     *m_socket {nullptr};
    QRecursiveMutex m_socketLock;
    QString         m_hostname {"localhost"};
    unsigned int    m_port {6545};
    bool            m_connected {false};

    QTimer         *m_retryTimer {nullptr};
    QTimer         *m_ledTimer {nullptr};

    QString         m_sendBuffer;
    QString         m_lastCommand;
    QByteArray      m_readBuffer;   // a reply line not complete yet

    int             m_lcdWidth {0};
    int             m_lcdHeight {0};

    // Read without the lock by callers on any thread.
    std::atomic<bool> m_lcdReady {false};
    std::atomic<bool> m_lcdShowMenu {false};
    std::atomic<bool> m_lcdShowGeneric {false};
    std::atomic<bool> m_lcdShowMusic {false};
    std::atomic<bool> m_lcdShowChannel {false};
    std::atomic<bool> m_lcdShowVolume {false};

    QString         m_lcdKeyString;
    int             m_lcdLedMask {0};
    LEDMaskProvider m_getLEDMask {nullptr};
};

#endif // LCDDEVICE_H
