#include "devices/lcddevice.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "database/zorvdb.h"
#include "system/zorvdirs.h"
#include "events/zorvevent.h"
#include "logging/zorvlogging.h"
#include "logging/verbosecontrol.h"
#include "system/zorvsystemlegacy.h"

#define LOC QString("LCDdevice: ")

namespace
{
// Guards the creation of the one client.
QMutex s_lcdCreateLock;

constexpr int kRetryIntervalMs = 10000;
constexpr int kLedIntervalMs = 10000;
constexpr int kConnectTries = 10;
constexpr int kConnectTimeoutMs = 30000;
constexpr int kRetryPauseMs = 500;
// A reply line longer than this is no reply of a display server.
constexpr int kMaxReplyLine = 65536;

const QString kServerName { "zorvlcdserver" };

QString boolWord(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

// Progress values travel limited to 0..1; anything that is not a number
// counts as 0.
float limitUnit(float value)
{
    if (!(value >= 0.0F))
        return 0.0F;
    if (value > 1.0F)
        return 1.0F;
    return value;
}

QString numberText(float value)
{
    return QString::number(static_cast<double>(value), 'g', 6);
}

// Whether a server process runs on this machine. Only the exit status 1
// of the listing means that none does.
bool serverProcessRunning(void)
{
    ZorvSystemLegacy ps("ps",
                        QStringList{"ch", "-C", kServerName, "-o", "pid"},
                        kSysFlagKeepInputDevs | kSysFlagKeepDrawing |
                        kSysFlagStdout);
    ps.Run(0);
    return ps.Wait(0) != 1;
}
}

LCD  *LCD::m_lcd = nullptr;
bool  LCD::m_enabled = false;
bool  LCD::m_serverUnavailable = false;

LCD::LCD(void)
{
    setObjectName("LCD");

    m_retryTimer = new QTimer(this);
    connect(m_retryTimer, &QTimer::timeout, this, &LCD::restartConnection);

    m_ledTimer = new QTimer(this);
    connect(m_ledTimer, &QTimer::timeout, this, &LCD::outputLEDs);

    LOG(VB_GENERAL, LOG_DEBUG, LOC +
        "An LCD object now exists (LCD() was called)");
}

LCD::~LCD()
{
    {
        QMutexLocker locker(&s_lcdCreateLock);
        if (m_lcd == this)
            m_lcd = nullptr;
    }

    LOG(VB_GENERAL, LOG_DEBUG, LOC +
        "An LCD device is being snuffed out of existence (~LCD() was called)");

    QMutexLocker locker(&m_socketLock);
    if (m_socket)
    {
        m_socket->disconnect(this);
        delete m_socket;
        m_socket = nullptr;
        m_lcdReady = false;
    }
}

LCD *LCD::Get(void)
{
    QMutexLocker locker(&s_lcdCreateLock);
    if (m_enabled && !m_lcd && !m_serverUnavailable)
        m_lcd = new LCD();
    return m_lcd;
}

void LCD::SetupLCD(void)
{
    QString lcd_host;
    int lcd_port = 0;

    LCD *old = nullptr;
    {
        QMutexLocker locker(&s_lcdCreateLock);
        old = m_lcd;
    }
    if (old)
    {
        delete old;
        m_serverUnavailable = false;
    }

    lcd_host = GetZorvDB()->GetSetting("LCDServerHost", "localhost");
    lcd_port = GetZorvDB()->GetNumSetting("LCDServerPort", 6545);
    m_enabled = GetZorvDB()->GetNumSetting("LCDEnable", 0) != 0;

    // Case matters: only this exact spelling means the loopback address.
    if (lcd_host == "localhost")
        lcd_host = "127.0.0.1";

    if (m_enabled && !lcd_host.isEmpty() && lcd_port > 1024)
    {
        LCD *lcd = LCD::Get();
        if (lcd && !lcd->connectToHost(lcd_host, lcd_port))
        {
            delete lcd;
            m_serverUnavailable = false;
        }
    }
}

bool LCD::connectToHost(const QString &lhostname, unsigned int lport)
{
    QMutexLocker locker(&m_socketLock);

    LOG(VB_NETWORK, LOG_DEBUG, LOC +
        QString("connecting to host: %1 - port: %2").arg(lhostname).arg(lport));

    m_hostname = lhostname;
    m_port = lport;

    m_enabled = GetZorvDB()->GetNumSetting("LCDEnable", 0) != 0;
    if (!m_enabled)
    {
        m_connected = false;
        m_serverUnavailable = true;
        return m_connected;
    }

    if (!serverProcessRunning())
    {
        LOG(VB_GENERAL, LOG_NOTICE, "Starting zorvlcdserver");

        if (!startLCDServer())
        {
            LOG(VB_GENERAL, LOG_ERR, "Failed start ZorvTV LCD Server");
            return m_connected;
        }

        // Give the server a moment to start listening.
        QThread::msleep(kRetryPauseMs);
    }

    if (!m_connected)
    {
        for (int count = 1; count <= kConnectTries; ++count)
        {
            LOG(VB_GENERAL, LOG_INFO,
                QString("Connecting to lcd server: %1:%2 (try %3 of %4)")
                    .arg(m_hostname).arg(m_port).arg(count).arg(kConnectTries));

            if (m_socket)
            {
                m_socket->disconnect(this);
                delete m_socket;
            }
            m_readBuffer.clear();
            m_socket = new QTcpSocket();
            connect(m_socket, &QIODevice::readyRead, this, &LCD::ReadyRead);
            connect(m_socket, &QAbstractSocket::disconnected,
                    this, &LCD::Disconnected);

            m_socket->connectToHost(m_hostname, m_port, QIODevice::ReadWrite);
            if (m_socket->waitForConnected(kConnectTimeoutMs))
            {
                m_lcdReady = false;
                m_connected = true;
                m_socket->write("HELLO\n");
                m_socket->flush();
                break;
            }

            m_socket->close();
            QThread::msleep(kRetryPauseMs);
        }
    }

    if (!m_connected)
        m_serverUnavailable = true;

    return m_connected;
}

void LCD::sendToServer(const QString &someText)
{
    // The socket belongs to the client's thread; decoder threads hand
    // their lines over instead of touching it.
    if (QThread::currentThread() != thread())
    {
        QMetaObject::invokeMethod(this, [this, someText]()
            { sendToServer(someText); }, Qt::QueuedConnection);
        return;
    }

    QMutexLocker locker(&m_socketLock);

    if (!m_socket || !m_lcdReady)
        return;

    if (m_socket->state() != QAbstractSocket::ConnectedState)
    {
        m_lcdReady = false;

        // Keep trying to reconnect every 10 seconds.
        m_retryTimer->setSingleShot(false);
        m_retryTimer->start(kRetryIntervalMs);
        LOG(VB_GENERAL, LOG_ERR, "Connection to LCDServer died unexpectedly. "
            "Trying to reconnect every 10 seconds...");

        m_connected = false;
        return;
    }

    m_lastCommand = someText;

    if (m_connected)
    {
        LOG(VB_NETWORK, LOG_DEBUG, LOC +
            QString("Sending to Server: %1").arg(someText));

        m_socket->write((someText + '\n').toLatin1());
    }
    else
    {
        // Buffer this up in the hope that the connection will open soon.
        m_sendBuffer += someText + '\n';
    }
}

void LCD::restartConnection(void)
{
    m_lcdReady = false;
    m_connected = false;
    m_serverUnavailable = false;

    connectToHost(m_hostname, m_port);
}

void LCD::ReadyRead(void)
{
    QMutexLocker locker(&m_socketLock);

    if (!m_socket)
        return;

    m_readBuffer += m_socket->readAll();

    // One reply per line; a line split across reads waits for its end.
    int end;
    while ((end = m_readBuffer.indexOf('\n')) >= 0)
    {
        QString line = QString::fromLatin1(m_readBuffer.constData(), end);
        m_readBuffer.remove(0, end + 1);
        handleReply(line);
        // A reply may have ended the connection or the client's socket.
        if (!m_socket)
            return;
    }

    if (m_readBuffer.size() > kMaxReplyLine)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "Dropping an over-long reply line from LCDServer");
        m_readBuffer.clear();
    }
}

void LCD::handleReply(const QString &reply)
{
    QString lineFromServer = reply;
    lineFromServer.replace('\r', ' ');
    lineFromServer = lineFromServer.simplified();
    if (lineFromServer.isEmpty())
        return;

    if (lineFromServer != "OK")
    {
        LOG(VB_NETWORK, LOG_DEBUG, LOC +
            QString("Received from server: %1").arg(lineFromServer));
    }

    QStringList aList = lineFromServer.split(' ');
    if (aList.first() == "CONNECTED")
    {
        // Greeting: "CONNECTED <width> <height>".
        if (aList.count() != 3)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "received bad no. of arguments in "
                "CONNECTED response from LCDServer");
        }

        bool bOK = false;
        if (aList.count() > 1)
        {
            m_lcdWidth = aList[1].toInt(&bOK);
            if (!bOK)
            {
                LOG(VB_GENERAL, LOG_ERR, LOC + "received bad int for width in "
                    "CONNECTED response from LCDServer");
            }
        }

        if (aList.count() > 2)
        {
            m_lcdHeight = aList[2].toInt(&bOK);
            if (!bOK)
            {
                LOG(VB_GENERAL, LOG_ERR, LOC + "received bad int for height in "
                    "CONNECTED response from LCDServer");
            }
        }

        init();
    }
    else if (aList.first() == "HUH?")
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC + "Something is getting passed to "
            "LCDServer that it does not understand");
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            QString("last command: %1").arg(m_lastCommand));
    }
    else if (aList.first() == "KEY")
    {
        handleKeyPress(aList.last().trimmed());
    }
}

void LCD::Disconnected(void)
{
    QMutexLocker locker(&m_socketLock);
    m_connected = false;
}

void LCD::init(void)
{
    m_retryTimer->stop();

    ZorvDB *db = GetZorvDB();
    m_lcdShowMusic = (db->GetSetting("LCDShowMusic", "1") == "1");
    m_lcdShowChannel = (db->GetSetting("LCDShowChannel", "1") == "1");
    m_lcdShowGeneric = (db->GetSetting("LCDShowGeneric", "1") == "1");
    m_lcdShowVolume = (db->GetSetting("LCDShowVolume", "1") == "1");
    m_lcdShowMenu = (db->GetSetting("LCDShowMenu", "1") == "1");
    m_lcdKeyString = db->GetSetting("LCDKeyString", "ABCDEF");

    m_connected = true;
    m_lcdReady = true;

    if (!m_sendBuffer.isEmpty())
    {
        sendToServer(m_sendBuffer);
        m_sendBuffer.clear();
    }
}

void LCD::handleKeyPress(const QString &keyPressed)
{
    static const int kKeys[] =
    {
        Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right,
        Qt::Key_Space, Qt::Key_Escape
    };

    int key = 0;
    if (!keyPressed.isEmpty())
    {
        QChar mykey = keyPressed.at(0);
        int count = qMin(m_lcdKeyString.size(), 6);
        for (int i = 0; i < count; ++i)
        {
            if (mykey == m_lcdKeyString.at(i))
            {
                key = kKeys[i];
                break;
            }
        }
    }

    QWidget *window = QApplication::activeWindow();
    if (window)
        QCoreApplication::postEvent(window, new ExternalKeycodeEvent(key));
}

QString LCD::quotedString(const QString &string)
{
    QString sRet = string;
    sRet.replace(QString("\""), QString("\"\""));
    sRet = QString("\"%1\"").arg(sRet);
    return sRet;
}

bool LCD::startLCDServer(void)
{
    QString command = GetProgramPath(kServerName);

    // No shell: the prefix and the logging options reach the server as
    // they are, one argument each.
    auto status = std::make_shared<uint>(kStatusRunning);
    auto *runner = new ZorvSystemLegacy(command, logPropagateArgList,
                                        kSysFlagKeepInputDevs |
                                        kSysFlagKeepDrawing |
                                        kSysFlagBackground |
                                        kSysFlagAutoCleanup);
    // A runner that starts its child belongs to the runner machinery from
    // then on; only a failed start is reported back, here and at once.
    connect(runner, &ZorvSystemLegacy::error,
            [status](uint code) { *status = code; });
    runner->Run(0);

    if (*status != kStatusRunning)
    {
        delete runner;
        return false;
    }
    return true;
}

void LCD::switchToTime(void)
{
    if (!m_lcdReady)
        return;

    LOG(VB_GENERAL, LOG_DEBUG, LOC + "switchToTime");

    sendToServer("SWITCH_TO_TIME");
}

void LCD::switchToMusic(const QString &artist, const QString &album,
                        const QString &track)
{
    if (!m_lcdReady || !m_lcdShowMusic)
        return;

    LOG(VB_GENERAL, LOG_DEBUG, LOC + "switchToMusic");

    sendToServer("SWITCH_TO_MUSIC " + quotedString(artist) + ' ' +
                 quotedString(album) + ' ' + quotedString(track));
}

void LCD::switchToChannel(const QString &channum, const QString &title,
                          const QString &subtitle)
{
    if (!m_lcdReady || !m_lcdShowChannel)
        return;

    LOG(VB_GENERAL, LOG_DEBUG, LOC + "switchToChannel");

    sendToServer("SWITCH_TO_CHANNEL " + quotedString(channum) + ' ' +
                 quotedString(title) + ' ' + quotedString(subtitle));
}

void LCD::switchToMenu(const QList<LCDMenuItem> &menuItems,
                       const QString &app_name, bool popMenu)
{
    if (!m_lcdReady || !m_lcdShowMenu)
        return;

    LOG(VB_GENERAL, LOG_DEBUG, LOC + "switchToMenu");

    if (menuItems.isEmpty())
        return;

    QString s = "SWITCH_TO_MENU ";

    s += quotedString(app_name);
    s += ' ' + boolWord(popMenu);

    for (const LCDMenuItem &item : menuItems)
    {
        s += ' ' + quotedString(item.ItemName());

        switch (item.isChecked())
        {
            case CHECKED:      s += " CHECKED";      break;
            case UNCHECKED:    s += " UNCHECKED";    break;
            case NOTCHECKABLE: s += " NOTCHECKABLE"; break;
            default:                                 break;
        }

        s += ' ' + boolWord(item.isSelected()) +
             ' ' + boolWord(item.Scroll()) +
             ' ' + QString::number(item.getIndent());
    }

    sendToServer(s);
}

void LCD::switchToGeneric(const QList<LCDTextItem> &textItems)
{
    if (!m_lcdReady || !m_lcdShowGeneric)
        return;

    LOG(VB_GENERAL, LOG_DEBUG, LOC + "switchToGeneric");

    if (textItems.isEmpty())
        return;

    QString s = "SWITCH_TO_GENERIC";

    for (const LCDTextItem &item : textItems)
    {
        s += ' ' + QString::number(item.getRow());

        switch (item.getAlignment())
        {
            case ALIGN_LEFT:     s += " ALIGN_LEFT";     break;
            case ALIGN_RIGHT:    s += " ALIGN_RIGHT";    break;
            case ALIGN_CENTERED: s += " ALIGN_CENTERED"; break;
            default:                                     break;
        }

        s += ' ' + quotedString(item.getText()) +
             ' ' + quotedString(item.getScreen()) +
             ' ' + boolWord(item.getScroll());
    }

    sendToServer(s);
}

void LCD::switchToVolume(const QString &app_name)
{
    if (!m_lcdReady || !m_lcdShowVolume)
        return;

    LOG(VB_GENERAL, LOG_DEBUG, LOC + "switchToVolume");

    sendToServer("SWITCH_TO_VOLUME " + quotedString(app_name));
}

void LCD::switchToNothing(void)
{
    if (!m_lcdReady)
        return;

    LOG(VB_GENERAL, LOG_DEBUG, LOC + "switchToNothing");

    sendToServer("SWITCH_TO_NOTHING");
}

void LCD::setChannelProgress(const QString &time, float value)
{
    if (!m_lcdReady || !m_lcdShowChannel)
        return;

    sendToServer("SET_CHANNEL_PROGRESS " + quotedString(time) + ' ' +
                 numberText(limitUnit(value)));
}

void LCD::setGenericProgress(float value)
{
    if (!m_lcdReady || !m_lcdShowGeneric)
        return;

    sendToServer("SET_GENERIC_PROGRESS 0 " + numberText(limitUnit(value)));
}

void LCD::setGenericBusy(void)
{
    if (!m_lcdReady || !m_lcdShowGeneric)
        return;

    sendToServer("SET_GENERIC_PROGRESS 1 0.0");
}

void LCD::setMusicProgress(const QString &time, float value)
{
    if (!m_lcdReady || !m_lcdShowMusic)
        return;

    sendToServer("SET_MUSIC_PROGRESS " + quotedString(time) + ' ' +
                 numberText(limitUnit(value)));
}

void LCD::setMusicShuffle(int shuffle)
{
    if (!m_lcdReady || !m_lcdShowMusic)
        return;

    sendToServer(QString("SET_MUSIC_PLAYER_PROP SHUFFLE %1").arg(shuffle));
}

void LCD::setMusicRepeat(int repeat)
{
    if (!m_lcdReady || !m_lcdShowMusic)
        return;

    sendToServer(QString("SET_MUSIC_PLAYER_PROP REPEAT %1").arg(repeat));
}

void LCD::setVolumeLevel(float value)
{
    if (!m_lcdReady || !m_lcdShowVolume)
        return;

    sendToServer("SET_VOLUME_LEVEL " + numberText(limitUnit(value)));
}

// Clears one LED group, sets the new bits and sends the whole state, all
// under the socket lock so that setters on other threads keep their bits.
void LCD::updateLEDs(int clear, int set)
{
    QMutexLocker locker(&m_socketLock);
    m_lcdLedMask &= ~clear;
    m_lcdLedMask |= set;
    sendToServer(QString("UPDATE_LEDS %1").arg(m_lcdLedMask));
}

void LCD::setSpeakerLEDs(LCDSpeakerSet speaker, bool on)
{
    if (!m_lcdReady)
        return;
    updateLEDs(SPEAKER_MASK, on ? int(speaker) : 0);
}

void LCD::setAudioFormatLEDs(LCDAudioFormatSet acodec, bool on)
{
    if (!m_lcdReady)
        return;
    updateLEDs(AUDIO_MASK, on ? (int(acodec) & AUDIO_MASK) : 0);
}

void LCD::setVideoFormatLEDs(LCDVideoFormatSet vcodec, bool on)
{
    if (!m_lcdReady)
        return;
    updateLEDs(VIDEO_MASK, on ? (int(vcodec) & VIDEO_MASK) : 0);
}

void LCD::setVideoSrcLEDs(LCDVideoSourceSet vsrc, bool on)
{
    if (!m_lcdReady)
        return;
    updateLEDs(VSRC_MASK, on ? int(vsrc) : 0);
}

void LCD::setFunctionLEDs(LCDFunctionSet func, bool on)
{
    if (!m_lcdReady)
        return;
    updateLEDs(FUNC_MASK, on ? int(func) : 0);
}

void LCD::setTunerLEDs(LCDTunerSet tuner, bool on)
{
    if (!m_lcdReady)
        return;
    updateLEDs(TUNER_MASK, on ? int(tuner) : 0);
}

void LCD::setVariousLEDs(LCDVariousFlags various, bool on)
{
    if (!m_lcdReady)
        return;

    // The HD flag lights a second LED with it.
    int bits = int(various);
    if (various == VARIOUS_HDTV)
        bits |= 0x40;

    if (on)
        updateLEDs(0, bits);
    else
        updateLEDs(bits, 0);
}

void LCD::stopAll(void)
{
    if (!m_lcdReady)
        return;

    LOG(VB_GENERAL, LOG_DEBUG, LOC + "stopAll");

    sendToServer("STOP_ALL");
}

void LCD::resetServer(void)
{
    QMutexLocker locker(&m_socketLock);

    if (!m_lcdReady)
        return;

    LOG(VB_GENERAL, LOG_DEBUG, LOC + "RESET");

    sendToServer("RESET");
}

void LCD::shutdown(void)
{
    QMutexLocker locker(&m_socketLock);

    LOG(VB_GENERAL, LOG_DEBUG, LOC + "shutdown");

    if (m_socket)
        m_socket->close();

    m_lcdReady = false;
    m_connected = false;
}

void LCD::setupLEDs(LEDMaskProvider LedMaskFunc)
{
    m_getLEDMask = LedMaskFunc;
    m_ledTimer->setSingleShot(false);
    m_ledTimer->start(kLedIntervalMs);
}

void LCD::outputLEDs(void)
{
    // The server lights its LEDs from the state sent by the setters.
}
