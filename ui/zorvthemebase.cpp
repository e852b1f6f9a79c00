#include "zorvthemebase.h"

#include <QRect>

#include "database/oldsettings.h"
#include "system/zorvdirs.h"
#include "xmlparsebase.h"
#include "zorvfontmanager.h"
#include "zorvfontproperties.h"
#include "zorvmainwindow.h"
#include "zorvscreenstack.h"
#include "zorvscreentype.h"
#include "zorvuihelper.h"
#include "zorvuiimage.h"

class ZorvThemeBasePrivate
{
  public:
    // The stack and screens belong to the main window and their stack.
    ZorvScreenStack *m_background {nullptr};
    ZorvScreenType  *m_backgroundscreen {nullptr};
    ZorvUIImage     *m_backimg {nullptr};
};

ZorvThemeBase::ZorvThemeBase()
    : d(new ZorvThemeBasePrivate())
{
    Init();
}

ZorvThemeBase::~ZorvThemeBase()
{
    GetGlobalFontMap()->Clear();
    XMLParseBase::ClearGlobalObjectStore();
    GetGlobalFontManager()->ReleaseFonts("UI");
    GetGlobalFontManager()->ReleaseFonts("Shared");
    delete d;
}

void ZorvThemeBase::Init(void)
{
    ZorvMainWindow *mainWindow = GetZorvMainWindow();

    // First, so it is drawn below every other stack.
    d->m_background = new ZorvScreenStack(mainWindow, "background");
    d->m_background->DisableEffects();

    GetGlobalFontManager()->LoadFonts(GetFontsDir(), "Shared");
    GetGlobalFontManager()->LoadFonts(GetZorvUI()->GetThemeDir(), "UI");

    XMLParseBase::LoadBaseTheme();

    CreateBackground();

    new ZorvScreenStack(mainWindow, "main stack", true);
    new ZorvScreenStack(mainWindow, "popup stack");
}

void ZorvThemeBase::Reload(void)
{
    GetGlobalFontMap()->Clear();
    XMLParseBase::ClearGlobalObjectStore();

    // The shared fonts stay; only the theme's own change.
    GetGlobalFontManager()->ReleaseFonts("UI");
    GetGlobalFontManager()->LoadFonts(GetZorvUI()->GetThemeDir(), "UI");

    XMLParseBase::LoadBaseTheme();

    d->m_background->PopScreen(nullptr, false, true);
    d->m_backimg = nullptr;

    CreateBackground();
}

void ZorvThemeBase::CreateBackground(void)
{
    ZorvMainWindow *mainWindow = GetZorvMainWindow();
    QRect uiSize = mainWindow->GetUIScreenRect();

    d->m_backgroundscreen = new ZorvScreenType(d->m_background,
                                               "backgroundscreen", true);

    if (!XMLParseBase::CopyWindowFromBase("backgroundwindow",
                                          d->m_backgroundscreen))
    {
        // Themes without a background window name a picture instead.
        QString backgroundname =
            GetZorvUI()->qtconfig()->GetSetting("BackgroundPixmap", "");
        backgroundname = GetZorvUI()->GetThemeDir() + backgroundname;

        d->m_backimg = new ZorvUIImage(backgroundname, d->m_backgroundscreen,
                                       "backimg");
        d->m_backimg->SetPosition(ZorvPoint(mainWindow->NormPoint(QPoint(0, 0))));
        d->m_backimg->SetSize(uiSize.width(), uiSize.height());
        d->m_backimg->Load(true, false);
    }

    d->m_background->AddScreen(d->m_backgroundscreen, false);
}
