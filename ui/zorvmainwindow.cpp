#include "zorvmainwindow.h"

#include <QDateTime>
#include <QDir>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPixmap>
#include <climits>
#include <cmath>

#include "logging/zorvlogging.h"
#include "zorvscreenstack.h"
#include "zorvscreentype.h"

ZorvMainWindow::ZorvMainWindow()
{
    setObjectName("mainwindow");
}

ZorvMainWindow::~ZorvMainWindow()
{
    // The stacks are children, deleted after this window's own members are
    // gone: they must no longer report to it.
    for (ZorvScreenStack *stack : qAsConst(m_stacks))
        disconnect(stack, nullptr, this, nullptr);
}

namespace
{
// Theme numbers are outside input: a scaled value beyond int saturates
// rather than being undefined.
int ScaleAndTruncate(int value, float multiplier)
{
    const float scaled = value * multiplier;
    if (!(scaled > static_cast<float>(INT_MIN)))
        return std::isnan(scaled) ? 0 : INT_MIN;
    if (!(scaled < static_cast<float>(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(scaled);
}
} // namespace

int ZorvMainWindow::NormX(int x) const
{
    return ScaleAndTruncate(x, m_wmult);
}

int ZorvMainWindow::NormY(int y) const
{
    return ScaleAndTruncate(y, m_hmult);
}

QPoint ZorvMainWindow::NormPoint(const QPoint &point) const
{
    return {NormX(point.x()), NormY(point.y())};
}

QSize ZorvMainWindow::NormSize(const QSize &size) const
{
    return {NormX(size.width()), NormY(size.height())};
}

int ZorvMainWindow::NormalizeFontSize(int pointSize)
{
    double size = pointSize * 100.0 / logicalDpiY() * m_hmult;
    return static_cast<int>(std::lround(size));
}

void ZorvMainWindow::HandleTVPower(bool /*poweron*/)
{
    // No television control on this platform.
}

int ZorvMainWindow::KeyCode(const QKeyEvent *e)
{
    const Qt::KeyboardModifiers kBound = Qt::ShiftModifier | Qt::ControlModifier |
                                         Qt::AltModifier | Qt::MetaModifier;
    return e->key() | static_cast<int>(e->modifiers() & kBound);
}

void ZorvMainWindow::BindKey(const QString &context, const QString &action,
                             const QString &keys)
{
    const QStringList sequences = keys.split(',', Qt::SkipEmptyParts);
    for (const QString &text : sequences)
    {
        QKeySequence sequence(text.trimmed());
        if (sequence.isEmpty())
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("ZorvMainWindow: unknown key '%1' for %2 in %3")
                    .arg(text, action, context));
            continue;
        }
        QStringList &bound = m_keyBindings[context][sequence[0]];
        if (!bound.contains(action))
            bound.append(action);
    }
}

bool ZorvMainWindow::TranslateKeyPress(const QString &context, QKeyEvent *e,
                                       QStringList &actions, bool /*allowJumps*/)
{
    actions.clear();

    // Synthesised events carry their action by name.
    if (e->key() == 0 && !e->text().isEmpty())
    {
        actions.append(e->text());
        return false;
    }

    int code = KeyCode(e);
    actions += m_keyBindings.value(context).value(code);
    if (context != "Global")
        actions += m_keyBindings.value("Global").value(code);

    // No jump points are bound here, so no jump is ever started.
    return false;
}

bool ZorvMainWindow::ScreenShot(int width, int height, QString filename)
{
    QPixmap shot = grab();
    if (shot.isNull())
        return false;

    QSize size(width > 0 ? width : shot.width(), height > 0 ? height : shot.height());
    if (size != shot.size())
        shot = shot.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    if (filename.isEmpty())
    {
        filename = QDir::tempPath() + QString("/zorv_screenshot_%1.png")
            .arg(QDateTime::currentDateTime().toString("yyyyMMddThhmmss.zzz"));
    }

    if (!shot.save(filename))
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("ZorvMainWindow: could not save screenshot to %1").arg(filename));
        return false;
    }
    LOG(VB_GENERAL, LOG_INFO,
        QString("ZorvMainWindow: saved screenshot to %1").arg(filename));
    return true;
}

void ZorvMainWindow::AddScreenStack(ZorvScreenStack *stack, bool main)
{
    m_stacks.push_back(stack);
    if (main)
        m_mainStack = stack;

    // A stack that goes away before the window leaves no dangling entry.
    connect(stack, &QObject::destroyed, this, [this](QObject *object)
    {
        m_stacks.removeAll(static_cast<ZorvScreenStack *>(object));
        if (m_mainStack == object)
            m_mainStack = nullptr;
    });
}

ZorvScreenStack *ZorvMainWindow::GetStack(const QString &stackname) const
{
    for (ZorvScreenStack *stack : m_stacks)
    {
        if (stack->objectName() == stackname)
            return stack;
    }
    return nullptr;
}

QRegion ZorvMainWindow::DrawFrame(void)
{
    QRegion repaint;
    QVector<ZorvScreenType *> screens;
    for (ZorvScreenStack *stack : qAsConst(m_stacks))
    {
        stack->GetDrawOrder(screens);
        for (ZorvScreenType *screen : qAsConst(screens))
        {
            screen->Pulse();
            if (screen->NeedsRedraw())
            {
                repaint = repaint.united(screen->GetDirtyArea());
                screen->ResetNeedsRedraw();
            }
        }
    }
    for (ZorvScreenStack *stack : qAsConst(m_stacks))
        stack->ScheduleInitIfNeeded();

    // A paint event clips to the bounding rectangle of what it repaints.
    if (repaint.isEmpty() || m_painter == nullptr)
        return repaint;
    QRect clip = repaint.boundingRect();
    for (ZorvScreenStack *stack : qAsConst(m_stacks))
    {
        stack->GetDrawOrder(screens);
        for (ZorvScreenType *screen : qAsConst(screens))
            screen->Draw(m_painter, 0, 0, 255, clip);
    }
    return repaint;
}

ZorvMainWindow *GetZorvMainWindow(void)
{
    // Made on first use, on the UI thread, and kept for the process.
    static auto *s_window = new ZorvMainWindow();
    return s_window;
}

ZorvPainter *GetZorvPainter(void)
{
    return GetZorvMainWindow()->GetCurrentPainter();
}
