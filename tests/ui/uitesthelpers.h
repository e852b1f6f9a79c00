#ifndef UITESTHELPERS_H
#define UITESTHELPERS_H

#include <QBrush>
#include <QPen>
#include <QStringList>

#include "uieffects.h"
#include "zorvfontproperties.h"
#include "zorvimage.h"
#include "zorvmainwindow.h"
#include "zorvpainter.h"
#include "zorvscreentype.h"
#include "zorvuitype.h"

// A painter that writes down what it is asked to do, one line per call,
// with alpha and animation support that a test can switch off.
class RecordingPainter : public ZorvPainter
{
  public:
    ~RecordingPainter() override { Teardown(); }

    QString GetName(void) override { return "Recording"; }
    bool SupportsClipping(void) override { return false; }
    void DrawImage(const QRect & /*dest*/, ZorvImage * /*im*/,
                   const QRect & /*src*/, int /*alpha*/) override {}
    bool SupportsAnimation(void) override { return m_animation; }
    bool SupportsAlpha(void) override { return m_alpha; }

    void PushTransformation(const UIEffects &effects, QPointF centre) override
    {
        m_calls << QString("push %1 %2,%3").arg(effects.m_alpha)
                       .arg(centre.x()).arg(centre.y());
    }
    void PopTransformation(void) override { m_calls << "pop"; }
    void DrawRect(const QRect &area, const QBrush &brush, const QPen &pen,
                  int alpha) override
    {
        m_calls << QString("rect %1,%2,%3,%4 brush %5 pen %6 alpha %7")
                       .arg(area.x()).arg(area.y()).arg(area.width())
                       .arg(area.height()).arg(brush.style())
                       .arg(pen.color().name()).arg(alpha);
    }
    void DrawText(const QRect &area, const QString &msg, int flags,
                  const ZorvFontProperties &font, int alpha,
                  const QRect & /*boundRect*/) override
    {
        m_calls << QString("text %1,%2 '%3' flags %4 family %5 colour %6 alpha %7")
                       .arg(area.x()).arg(area.y()).arg(msg).arg(flags)
                       .arg(font.face().family(), font.color().name())
                       .arg(alpha);
    }

    bool m_animation {true};
    bool m_alpha {true};
    QStringList m_calls;

  protected:
    ZorvImage *GetFormatImagePriv(void) override
    {
        return new ZorvImage(this, "ZorvImage");
    }
    void DeleteFormatImagePriv(ZorvImage * /*im*/) override {}
};

// A plain widget that records its own drawing and can report content
// the way text and image widgets do.
class ProbeWidget : public ZorvUIType
{
    Q_OBJECT

  public:
    ProbeWidget(QObject *parent, const QString &name) : ZorvUIType(parent, name) {}

    void ReportContent(const QRect &rect)
    {
        m_initiator = m_enableInitiator;
        SetMinArea(ZorvRect(rect));
    }
    void SetMinSizeRules(bool initiator, bool vanish)
    {
        m_enableInitiator = initiator;
        m_vanish = vanish;
    }
    bool HasVanished(void) const { return m_vanished; }
    bool IsInitiator(void) const { return m_initiator; }
    bool DependIsDefault(void) const { return m_isDependDefault; }
    int AlphaMin(void) const { return m_alphaMin; }
    int AlphaMax(void) const { return m_alphaMax; }
    int AlphaChange(void) const { return m_alphaChange; }
    int AlphaMode(void) const { return m_alphaChangeMode; }
    const UIEffects &Effects(void) const { return m_effects; }
    ZorvRect MinArea(void) const { return m_minArea; }

    void CreateCopy(ZorvUIType *parent) override
    {
        auto *copy = new ProbeWidget(parent, objectName());
        copy->CopyFrom(this);
    }

  protected:
    void DrawSelf(ZorvPainter *p, int xoffset, int yoffset, int alphaMod,
                  QRect /*clipRect*/) override
    {
        auto *recorder = static_cast<RecordingPainter *>(p);
        recorder->m_calls << QString("self %1 at %2,%3 mod %4 calc %5")
                                 .arg(objectName()).arg(xoffset).arg(yoffset)
                                 .arg(alphaMod).arg(CalcAlpha(alphaMod));
    }
};

// A screen that records its own drawing and the calls of its life cycle.
class ProbeScreen : public ZorvScreenType
{
    Q_OBJECT

  public:
    ProbeScreen(ZorvScreenStack *parent, const QString &name,
                bool fullscreen = true)
        : ZorvScreenType(parent, name, fullscreen) {}

    void Load(void) override { m_log << "Load"; }
    void Init(void) override { m_log << "Init"; }
    void ShowMenu(void) override { m_log << "ShowMenu"; }

    QStringList m_log;

  protected:
    void DrawSelf(ZorvPainter *p, int xoffset, int yoffset, int alphaMod,
                  QRect /*clipRect*/) override
    {
        auto *recorder = static_cast<RecordingPainter *>(p);
        recorder->m_calls << QString("self %1 at %2,%3 mod %4 calc %5")
                                 .arg(objectName()).arg(xoffset).arg(yoffset)
                                 .arg(alphaMod).arg(CalcAlpha(alphaMod));
    }
};

// Gives the tests the main window they expect and puts it back afterwards:
// 800x600, no scaling, the given painter.
class MainWindowGuard
{
  public:
    explicit MainWindowGuard(ZorvPainter *painter = nullptr)
    {
        ZorvMainWindow *window = GetZorvMainWindow();
        window->SetUIScreenRect(QRect(0, 0, 800, 600));
        window->SetScaling(1.0F, 1.0F);
        window->SetPainter(painter);
    }
    ~MainWindowGuard()
    {
        ZorvMainWindow *window = GetZorvMainWindow();
        window->SetUIScreenRect(QRect(0, 0, 800, 600));
        window->SetScaling(1.0F, 1.0F);
        window->SetPainter(nullptr);
    }
    MainWindowGuard(const MainWindowGuard &) = delete;
    MainWindowGuard &operator=(const MainWindowGuard &) = delete;
};

#endif // UITESTHELPERS_H
