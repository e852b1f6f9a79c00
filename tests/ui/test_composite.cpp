#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <memory>

#include "uitesthelpers.h"
#include "zorvuibutton.h"
#include "zorvuicheckbox.h"
#include "zorvuiclock.h"
#include "zorvuieditbar.h"
#include "zorvuigroup.h"
#include "zorvuiimage.h"
#include "zorvuiprogressbar.h"
#include "zorvuiscrollbar.h"
#include "zorvuishape.h"
#include "zorvuispinbox.h"
#include "zorvuistatetype.h"
#include "zorvuitext.h"
#include "zorvuitextedit.h"
#include "zorvuivideo.h"

namespace
{

class CompositeTest : public ::testing::Test
{
  protected:
    MainWindowGuard m_guard;
};

TEST_F(CompositeTest, TextMapsReachNestedGroupsOnly)
{
    ZorvUIGroup screen(nullptr, "screen");
    auto *title = new ZorvUIText(&screen, "title");
    auto *inner = new ZorvUIGroup(&screen, "inner");
    auto *line = new ZorvUIText(inner, "line");
    line->SetTemplateText("%title% (%year%)");
    auto *plain = new ZorvUIType(&screen, "plain");
    auto *hidden = new ZorvUIText(plain, "title");
    auto *other = new ZorvUIText(&screen, "other");
    other->SetText("kept");

    screen.SetTextFromMap({{"title", "Film"}, {"year", "1999"}});
    EXPECT_EQ(title->GetText(), QString("Film"));
    EXPECT_EQ(line->GetText(), QString("Film (1999)"));
    EXPECT_TRUE(hidden->GetText().isEmpty());
    EXPECT_EQ(other->GetText(), QString("kept"));

    // An empty map resets nothing.
    screen.ResetMap({});
    EXPECT_EQ(title->GetText(), QString("Film"));
    EXPECT_EQ(line->GetText(), QString("Film (1999)"));

    screen.ResetMap({{"year", ""}});
    EXPECT_EQ(title->GetText(), QString("Film"));
    EXPECT_TRUE(line->GetText().isEmpty());
    EXPECT_EQ(other->GetText(), QString("kept"));
}

TEST_F(CompositeTest, TextReportsEmptinessAndItsRoom)
{
    ZorvUIText text(nullptr, "text");
    text.SetArea(ZorvRect(0, 0, 400, 50));
    QList<bool> reports;
    QObject::connect(&text, &ZorvUIType::DependChanged,
                     [&reports](bool isDefault) { reports << isDefault; });

    text.SetText("hello");
    text.SetText("hello");
    text.SetText("");
    EXPECT_EQ(reports, (QList<bool>{false, true}));

    text.SetMinSize(ZorvPoint(1, 1));
    text.SetText("hello");
    QRect room = text.GetArea().toQRect();
    EXPECT_GT(room.width(), 0);
    EXPECT_LT(room.width(), 400);
    EXPECT_EQ(room.topLeft(), QPoint(0, 0));
}

TEST_F(CompositeTest, GroupCopiesOnlyGroups)
{
    ZorvUIGroup base(nullptr, "base");
    base.SetArea(ZorvRect(1, 2, 30, 40));
    new ZorvUIText(&base, "inner");

    ZorvUIType plainBase(nullptr, "plain");
    plainBase.SetArea(ZorvRect(5, 5, 5, 5));
    ZorvUIText textBase(nullptr, "text");
    textBase.SetArea(ZorvRect(6, 6, 6, 6));

    ZorvUIGroup target(nullptr, "target");
    target.CopyFrom(&plainBase);
    target.CopyFrom(&textBase);
    EXPECT_EQ(target.GetFullArea().toQRect(), QRect(0, 0, 0, 0));

    ZorvUIType parent(nullptr, "parent");
    base.CreateCopy(&parent);
    auto *copy = qobject_cast<ZorvUIGroup *>(parent.GetChild("base"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFullArea().toQRect(), QRect(1, 2, 30, 40));
    EXPECT_NE(qobject_cast<ZorvUIText *>(copy->GetChild("inner")), nullptr);
}

TEST_F(CompositeTest, EveryWidgetClassCopiesItsOwnKind)
{
    using Factory = std::function<ZorvUIType *(ZorvUIType *, const QString &)>;
    const QList<Factory> factories = {
        [](ZorvUIType *p, const QString &n) { return new ZorvUIImage(p, n); },
        [](ZorvUIType *p, const QString &n) { return new ZorvUIText(p, n); },
        [](ZorvUIType *p, const QString &n) { return new ZorvUITextEdit(p, n); },
        [](ZorvUIType *p, const QString &n) { return new ZorvUIButton(p, n); },
        [](ZorvUIType *p, const QString &n) { return new ZorvUISpinBox(p, n); },
        [](ZorvUIType *p, const QString &n) { return new ZorvUICheckBox(p, n); },
        [](ZorvUIType *p, const QString &n) { return new ZorvUIStateType(p, n); },
        [](ZorvUIType *p, const QString &n) { return new ZorvUIClock(p, n); },
        [](ZorvUIType *p, const QString &n) { return new ZorvUIProgressBar(p, n); },
        [](ZorvUIType *p, const QString &n) { return new ZorvUIScrollBar(p, n); },
        [](ZorvUIType *p, const QString &n) { return new ZorvUIShape(p, n); },
        [](ZorvUIType *p, const QString &n) { return new ZorvUIEditBar(p, n); },
        [](ZorvUIType *p, const QString &n) { return new ZorvUIVideo(p, n); },
    };

    ZorvUIType parent(nullptr, "parent");
    QList<ZorvUIType *> originals;
    for (int i = 0; i < factories.size(); ++i)
    {
        ZorvUIType *widget = factories[i](&parent, QString("w%1").arg(i));
        widget->SetArea(ZorvRect(i, i, 10, 10));
        originals << widget;
    }

    ZorvUIType copies(nullptr, "copies");
    for (int i = 0; i < originals.size(); ++i)
    {
        ZorvUIType *original = originals[i];
        original->CreateCopy(&copies);
        ZorvUIType *copy = copies.GetChild(original->objectName());
        ASSERT_NE(copy, nullptr) << i;
        EXPECT_STREQ(copy->metaObject()->className(),
                     original->metaObject()->className());
        EXPECT_EQ(copy->GetFullArea().toQRect(), QRect(i, i, 10, 10));

        // A definition of another class is refused.
        ZorvUIType *stranger = originals[(i + 1) % originals.size()];
        copy->CopyFrom(stranger);
        EXPECT_EQ(copy->GetFullArea().toQRect(), QRect(i, i, 10, 10))
            << original->metaObject()->className();
    }
}

TEST_F(CompositeTest, ImageLoadsAndReports)
{
    QString path = QDir::temp().filePath(QString("zorvui-image-%1.png")
                                             .arg(QCoreApplication::applicationPid()));
    QImage pixels(20, 10, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    ASSERT_TRUE(pixels.save(path));

    ZorvUIImage image(path, nullptr, "image");
    image.SetSize(100, 50);
    image.SetMinSize(ZorvPoint(1, 1));
    QList<bool> reports;
    QObject::connect(&image, &ZorvUIType::DependChanged,
                     [&reports](bool isDefault) { reports << isDefault; });

    EXPECT_TRUE(image.Load());
    EXPECT_EQ(image.GetArea().size(), QSize(20, 10));
    image.SetFilename(path + ".missing");
    EXPECT_FALSE(image.Load());
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(reports, (QList<bool>{false, true}));
    QFile::remove(path);
}

} // namespace
