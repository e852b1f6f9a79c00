#include "core/corecontexthooks_p.h"

#include <QLocale>
#include <QMetaObject>
#include <QStringList>

#include "core/zorvcorecontext.h"
#include "hooks/programstate.h"
#include "hooks/settingssource.h"
#include "network/backendlink.h"
#include "network/zorvsocket.h"

namespace
{
// Each answer reads gCoreContext afresh: programs and tests make, replace
// and delete their context long after the look-ups are installed, and a
// context that is not (or no longer) gCoreContext must not answer.
class CoreContextHooks : public SettingsSource, public ProgramState,
                         public BackendLink
{
  public:
    // --- SettingsSource
    QString GetSetting(const QString &key, const QString &defaultval) override
    {
        ZorvCoreContext *ctx = gCoreContext;
        return ctx ? ctx->GetSetting(key, defaultval) : defaultval;
    }
    int GetNumSetting(const QString &key, int defaultval) override
    {
        ZorvCoreContext *ctx = gCoreContext;
        return ctx ? ctx->GetNumSetting(key, defaultval) : defaultval;
    }
    bool SaveSettingOnHost(const QString &key, const QString &newValue,
                           const QString &host) override
    {
        ZorvCoreContext *ctx = gCoreContext;
        return ctx && ctx->SaveSettingOnHost(key, newValue, host);
    }
    QString GetHostName(void) override
    {
        ZorvCoreContext *ctx = gCoreContext;
        return ctx ? ctx->GetHostName() : QString();
    }
    QString GetBackendServerIP(const QString &host) override
    {
        ZorvCoreContext *ctx = gCoreContext;
        return ctx ? ctx->GetBackendServerIP(host) : QString();
    }
    QString GetLanguage(void) override
    {
        ZorvCoreContext *ctx = gCoreContext;
        return ctx ? ctx->GetLanguage() : QString();
    }
    QLocale GetQLocale(void) override
    {
        ZorvCoreContext *ctx = gCoreContext;
        return ctx ? ctx->GetQLocale() : QLocale();
    }

    // --- ProgramState
    bool IsUIThread(void) override
    {
        ZorvCoreContext *ctx = gCoreContext;
        return ctx && ctx->IsUIThread();
    }
    bool HasGUI(void) const override
    {
        ZorvCoreContext *ctx = gCoreContext;
        return ctx && ctx->HasGUI();
    }
    QObject *GetGUIObject(void) override
    {
        ZorvCoreContext *ctx = gCoreContext;
        return ctx ? ctx->GetGUIObject() : nullptr;
    }
    bool IsExiting(void) override
    {
        ZorvCoreContext *ctx = gCoreContext;
        return ctx && ctx->IsExiting();
    }
    bool PostToUIThread(std::function<void(void)> task) override
    {
        // The context lives on the UI thread; a task still queued when it
        // goes is dropped with it.
        ZorvCoreContext *ctx = gCoreContext;
        if (!ctx)
            return false;
        return QMetaObject::invokeMethod(ctx, std::move(task),
                                         Qt::QueuedConnection);
    }

    // --- BackendLink
    bool CheckProtoVersion(ZorvSocket *socket, uint timeout_ms,
                           bool error_dialog_desired) override
    {
        ZorvCoreContext *ctx = gCoreContext;
        return ctx ? ctx->CheckProtoVersion(socket, timeout_ms,
                                            error_dialog_desired)
                   : socket->Validate(timeout_ms, error_dialog_desired);
    }
    bool SendReceiveStringList(QStringList &strlist) override
    {
        ZorvCoreContext *ctx = gCoreContext;
        if (ctx)
            return ctx->SendReceiveStringList(strlist);
        strlist.clear();
        return false;
    }
};

// Never deleted: threads still ending at process exit may ask.
CoreContextHooks *hooks(void)
{
    static auto *s_hooks = new CoreContextHooks();
    return s_hooks;
}

SettingsSource *settingsLookup(void)
{
    return gCoreContext ? hooks() : nullptr;
}

ProgramState *stateLookup(void)
{
    return gCoreContext ? hooks() : nullptr;
}

BackendLink *linkLookup(void)
{
    return gCoreContext ? hooks() : nullptr;
}
} // namespace

void InstallCoreContextHooks(void)
{
    SettingsSource::InstallLookup(settingsLookup);
    ProgramState::InstallLookup(stateLookup);
    BackendLink::InstallLookup(linkLookup);
}
