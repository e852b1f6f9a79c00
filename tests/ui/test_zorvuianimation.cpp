#include <gtest/gtest.h>

#include <QDomDocument>
#include <QEasingCurve>
#include <QVariantAnimation>

#include "fuzzseed.h"
#include "uitesthelpers.h"
#include "zorvuianimation.h"

namespace
{

// Qt behaviour the frame-driven animations are built on.
class ValueRecorder : public QVariantAnimation
{
  public:
    QList<QVariant> m_values;

  protected:
    void updateCurrentValue(const QVariant &value) override { m_values << value; }
};

TEST(ZorvUIAnimationQt, StoppedAnimationAppliesSetTimesAndEndlessLoopsWrap)
{
    ValueRecorder animation;
    animation.setStartValue(0);
    animation.setEndValue(100);
    animation.setDuration(1000);
    ASSERT_EQ(animation.state(), QAbstractAnimation::Stopped);

    animation.setCurrentTime(250);
    ASSERT_FALSE(animation.m_values.isEmpty());
    EXPECT_EQ(animation.m_values.last(), QVariant(25));
    // Beyond the end a single run is clamped.
    animation.setCurrentTime(1500);
    EXPECT_EQ(animation.m_values.last(), QVariant(100));
    EXPECT_EQ(animation.currentTime(), 1000);

    // The current time counts on across loops; within the loop it wraps.
    animation.setLoopCount(-1);
    animation.setCurrentTime(1250);
    EXPECT_EQ(animation.currentTime(), 1250);
    EXPECT_EQ(animation.currentLoop(), 1);
    EXPECT_EQ(animation.currentLoopTime(), 250);
    EXPECT_EQ(animation.m_values.last(), QVariant(25));
}

// A widget of the given area with the animations of one theme element.
class AnimatedWidget : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_oldInterval = GetZorvMainWindow()->GetDrawInterval();
        GetZorvMainWindow()->SetDrawInterval(20);
        m_widget = new ProbeWidget(nullptr, "animated");
        m_widget->SetArea(ZorvRect(30, 5, 10, 10));
    }
    void TearDown() override
    {
        delete m_widget;
        GetZorvMainWindow()->SetDrawInterval(m_oldInterval);
    }

    void Parse(const QString &xml)
    {
        WriteSeed("fuzz_themevalues", ("<w>" + xml + "</w>").toUtf8());
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(xml));
        QDomElement element = doc.documentElement();
        ASSERT_TRUE(m_widget->ParseElement("theme.xml", element, false));
    }
    ZorvUIAnimation *Only(void)
    {
        return m_widget->GetAnimations()->size() == 1
                   ? m_widget->GetAnimations()->at(0) : nullptr;
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            m_widget->Pulse();
    }

    MainWindowGuard m_guard;
    int m_oldInterval {0};
    ProbeWidget *m_widget {nullptr};
};

TEST_F(AnimatedWidget, AlphaRunsOncePerFrameThenStops)
{
    Parse("<animation><section duration='1000'>"
          "<alpha start='0' end='255'/></section></animation>");
    ASSERT_NE(Only(), nullptr);
    EXPECT_EQ(Only()->GetTrigger(), ZorvUIAnimation::AboutToShow);

    // Nothing moves before the trigger.
    Frames(3);
    EXPECT_EQ(m_widget->GetAlpha(), 255);

    m_widget->ActivateAnimations(ZorvUIAnimation::AboutToShow);
    EXPECT_EQ(m_widget->GetAlpha(), 0);
    Frames(49);
    EXPECT_EQ(m_widget->GetAlpha(), 249);
    Frames(1);
    EXPECT_EQ(m_widget->GetAlpha(), 255);

    // Finished: it no longer touches the widget.
    m_widget->SetAlpha(7);
    Frames(3);
    EXPECT_EQ(m_widget->GetAlpha(), 7);

    // The other trigger leaves it alone; its own restarts it.
    m_widget->ActivateAnimations(ZorvUIAnimation::AboutToHide);
    EXPECT_EQ(m_widget->GetAlpha(), 7);
    m_widget->ActivateAnimations(ZorvUIAnimation::AboutToShow);
    EXPECT_EQ(m_widget->GetAlpha(), 0);
}

TEST_F(AnimatedWidget, ReversibleRunsBackAndForth)
{
    Parse("<animation trigger='AboutToHide'><section duration='1000'>"
          "<alpha start='0' end='255' reversible='yes'/></section></animation>");
    ASSERT_NE(Only(), nullptr);
    EXPECT_EQ(Only()->GetTrigger(), ZorvUIAnimation::AboutToHide);
    m_widget->ActivateAnimations(ZorvUIAnimation::AboutToHide);

    Frames(50);
    EXPECT_EQ(m_widget->GetAlpha(), 255);
    Frames(49);
    EXPECT_EQ(m_widget->GetAlpha(), 5);
    Frames(1);
    EXPECT_EQ(m_widget->GetAlpha(), 0);
    Frames(1);
    EXPECT_EQ(m_widget->GetAlpha(), 5);
    Frames(49);
    EXPECT_EQ(m_widget->GetAlpha(), 255);
}

TEST_F(AnimatedWidget, LoopedStartsAgainAtTheStart)
{
    Parse("<animation><section duration='100'>"
          "<alpha start='0' end='100' looped='true'/></section></animation>");
    m_widget->ActivateAnimations(ZorvUIAnimation::AboutToShow);
    Frames(4);
    EXPECT_EQ(m_widget->GetAlpha(), 80);
    Frames(1);
    EXPECT_EQ(m_widget->GetAlpha(), 0);
    Frames(2);
    EXPECT_EQ(m_widget->GetAlpha(), 40);
}

TEST_F(AnimatedWidget, PositionKeepsACoordinateWrittenAsMinusOne)
{
    Parse("<animation><section duration='1000'>"
          "<position start='-1,0' end='-1,100'/></section></animation>");
    m_widget->ActivateAnimations(ZorvUIAnimation::AboutToShow);
    EXPECT_EQ(m_widget->GetArea().toQRect().topLeft(), QPoint(30, 0));
    Frames(25);
    EXPECT_EQ(m_widget->GetArea().toQRect().topLeft(), QPoint(30, 50));
    Frames(25);
    EXPECT_EQ(m_widget->GetArea().toQRect().topLeft(), QPoint(30, 100));
}

TEST_F(AnimatedWidget, ZoomAndAngleAroundTheCentreOfTheSection)
{
    Parse("<animation><section duration='1000' centre='topleft'>"
          "<zoom start='50' end='100'/>"
          "<angle start='0' end='90' duration='500'/>"
          "<fade start='0' end='1'/>"
          "</section></animation>");
    // The unknown element adds nothing.
    ASSERT_EQ(m_widget->GetAnimations()->size(), 2);
    EXPECT_EQ(m_widget->GetAnimations()->at(1)->duration(), 500);

    m_widget->ActivateAnimations(ZorvUIAnimation::AboutToShow);
    EXPECT_FLOAT_EQ(m_widget->Effects().m_hzoom, 0.5F);
    EXPECT_FLOAT_EQ(m_widget->Effects().m_vzoom, 0.5F);
    EXPECT_EQ(m_widget->Effects().m_centre, UIEffects::TopLeft);
    Frames(25);
    EXPECT_FLOAT_EQ(m_widget->Effects().m_hzoom, 0.75F);
    EXPECT_FLOAT_EQ(m_widget->Effects().m_angle, 90.0F);
    Frames(25);
    EXPECT_FLOAT_EQ(m_widget->Effects().m_hzoom, 1.0F);
    EXPECT_FLOAT_EQ(m_widget->Effects().m_vzoom, 1.0F);
}

TEST_F(AnimatedWidget, NamesAreCaseSensitive)
{
    Parse("<animation trigger='abouttohide'><section centre='TopLeft'>"
          "<alpha start='0' end='10' easingcurve='outbounce'/>"
          "<alpha start='0' end='10' easingcurve='OutBounce'/>"
          "</section></animation>");
    ASSERT_EQ(m_widget->GetAnimations()->size(), 2);
    ZorvUIAnimation *wrong = m_widget->GetAnimations()->at(0);
    EXPECT_EQ(wrong->GetTrigger(), ZorvUIAnimation::AboutToShow);
    EXPECT_EQ(wrong->easingCurve().type(), QEasingCurve::Linear);
    EXPECT_EQ(wrong->duration(), 500);
    EXPECT_EQ(m_widget->GetAnimations()->at(1)->easingCurve().type(),
              QEasingCurve::OutBounce);

    m_widget->SetCentre(UIEffects::Bottom);
    m_widget->ActivateAnimations(ZorvUIAnimation::AboutToShow);
    EXPECT_EQ(m_widget->Effects().m_centre, UIEffects::Middle);
}

TEST_F(AnimatedWidget, HiddenWidgetsDoNotAdvance)
{
    Parse("<animation><section duration='1000'>"
          "<alpha start='0' end='255'/></section></animation>");
    m_widget->ActivateAnimations(ZorvUIAnimation::AboutToShow);
    m_widget->SetVisible(false);
    Frames(50);
    EXPECT_EQ(m_widget->GetAlpha(), 0);
    m_widget->SetVisible(true);
    Frames(25);
    EXPECT_EQ(m_widget->GetAlpha(), 127);
}

TEST_F(AnimatedWidget, CopiesTakeTheAnimations)
{
    Parse("<animation trigger='AboutToHide'><section duration='200' centre='right'>"
          "<verticalzoom start='100' end='200' looped='yes' easingcurve='InQuad'/>"
          "</section></animation>");
    ProbeWidget copy(nullptr, "copy");
    copy.CopyFrom(m_widget);
    ASSERT_EQ(copy.GetAnimations()->size(), 1);
    ZorvUIAnimation *animation = copy.GetAnimations()->at(0);
    EXPECT_EQ(animation->GetTrigger(), ZorvUIAnimation::AboutToHide);
    EXPECT_EQ(animation->loopCount(), -1);
    EXPECT_EQ(animation->duration(), 200);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::InQuad);

    // It animates the copy, not the original.
    copy.ActivateAnimations(ZorvUIAnimation::AboutToHide);
    EXPECT_FLOAT_EQ(copy.Effects().m_vzoom, 1.0F);
    EXPECT_FLOAT_EQ(copy.Effects().m_hzoom, 1.0F);
    EXPECT_EQ(copy.Effects().m_centre, UIEffects::Right);
    copy.Pulse();
    EXPECT_GT(copy.Effects().m_vzoom, 1.0F);
    EXPECT_FLOAT_EQ(m_widget->Effects().m_vzoom, 1.0F);
}

TEST(ZorvUIAnimation, EveryCurveNameOfQtMaps)
{
    const char *const names[] = {
        "Linear", "InQuad", "OutQuad", "InOutQuad", "OutInQuad", "InCubic",
        "OutCubic", "InOutCubic", "OutInCubic", "InQuart", "OutQuart",
        "InOutQuart", "OutInQuart", "InQuint", "OutQuint", "InOutQuint",
        "OutInQuint", "InSine", "OutSine", "InOutSine", "OutInSine", "InExpo",
        "OutExpo", "InOutExpo", "OutInExpo", "InCirc", "OutCirc", "InOutCirc",
        "OutInCirc", "InElastic", "OutElastic", "InOutElastic", "OutInElastic",
        "InBack", "OutBack", "InOutBack", "OutInBack", "InBounce", "OutBounce",
        "InOutBounce", "OutInBounce", "InCurve", "OutCurve", "SineCurve",
        "CosineCurve"};
    static_assert(sizeof(names) / sizeof(names[0]) == 45, "45 curves");

    for (int i = 0; i < 45; ++i)
    {
        ZorvUIAnimation animation(nullptr, ZorvUIAnimation::AboutToShow,
                                  ZorvUIAnimation::Alpha);
        // Start from something else, so that Linear is seen to be set.
        animation.setEasingCurve(QEasingCurve::OutCirc);
        animation.SetEasingCurve(names[i]);
        EXPECT_EQ(animation.easingCurve().type(), static_cast<QEasingCurve::Type>(i))
            << names[i];
    }

    // Qt's own custom curve is no theme name.
    for (const char *name : {"Custom", "NCurveTypes", "", "linear"})
    {
        ZorvUIAnimation animation(nullptr, ZorvUIAnimation::AboutToShow,
                                  ZorvUIAnimation::Alpha);
        animation.SetEasingCurve(name);
        EXPECT_EQ(animation.easingCurve().type(), QEasingCurve::Linear) << name;
    }
}

} // namespace
