#include "zorvsystemeventeditor.h"

ZorvSystemEventEditor::ZorvSystemEventEditor(ZorvScreenStack *parent,
                                             const char *name)
    : RawSettingsEditor(parent, name)
{
    m_screenTitle = tr("System Event Command Editor");

    m_settingLabels["EventCmdRecPending"]           = tr("Recording pending");
    m_settingLabels["EventCmdRecStarted"]           = tr("Recording started");
    m_settingLabels["EventCmdRecStartedWriting"]    =
        tr("Recording started writing");
    m_settingLabels["EventCmdRecFinished"]          = tr("Recording finished");
    m_settingLabels["EventCmdRecDeleted"]           = tr("Recording deleted");
    m_settingLabels["EventCmdRecExpired"]           = tr("Recording expired");
    m_settingLabels["EventCmdLivetvStarted"]        = tr("LiveTV started");
    m_settingLabels["EventCmdPlayStarted"]          = tr("Playback started");
    m_settingLabels["EventCmdPlayStopped"]          = tr("Playback stopped");
    m_settingLabels["EventCmdPlayPaused"]           = tr("Playback paused");
    m_settingLabels["EventCmdPlayUnpaused"]         = tr("Playback unpaused");
    m_settingLabels["EventCmdPlayChanged"]          =
        tr("Playback program changed");
    m_settingLabels["EventCmdMasterStarted"]        =
        tr("Master backend started");
    m_settingLabels["EventCmdMasterShutdown"]       =
        tr("Master backend shutdown");
    m_settingLabels["EventCmdClientConnected"]      =
        tr("Client connected to master backend");
    m_settingLabels["EventCmdClientDisconnected"]   =
        tr("Client disconnected from master backend");
    m_settingLabels["EventCmdSlaveConnected"]       =
        tr("Slave backend connected to master");
    m_settingLabels["EventCmdSlaveDisconnected"]    =
        tr("Slave backend disconnected from master");
    m_settingLabels["EventCmdNetCtrlConnected"]     =
        tr("Network Control client connected");
    m_settingLabels["EventCmdNetCtrlDisconnected"]  =
        tr("Network Control client disconnected");
    m_settingLabels["EventCmdZorvfilldatabaseRan"]  =
        tr("zorvfilldatabase ran");
    m_settingLabels["EventCmdSchedulerRan"]         = tr("Scheduler ran");
    m_settingLabels["EventCmdSettingsCacheCleared"] =
        tr("Settings cache cleared");
    m_settingLabels["EventCmdScreenType"]           =
        tr("Screen created or destroyed");
    m_settingLabels["EventCmdKey01"]                = tr("Keystroke event #1");
    m_settingLabels["EventCmdKey02"]                = tr("Keystroke event #2");
    m_settingLabels["EventCmdKey03"]                = tr("Keystroke event #3");
    m_settingLabels["EventCmdKey04"]                = tr("Keystroke event #4");
    m_settingLabels["EventCmdKey05"]                = tr("Keystroke event #5");
    m_settingLabels["EventCmdKey06"]                = tr("Keystroke event #6");
    m_settingLabels["EventCmdKey07"]                = tr("Keystroke event #7");
    m_settingLabels["EventCmdKey08"]                = tr("Keystroke event #8");
    m_settingLabels["EventCmdKey09"]                = tr("Keystroke event #9");
    m_settingLabels["EventCmdKey10"]                = tr("Keystroke event #10");
    m_settingLabels["EventCmdAll"]                  = tr("Any event");
}

ZorvSystemEventEditor::~ZorvSystemEventEditor() = default;
