#include <gtest/gtest.h>

#include "uitesthelpers.h"
#include "zorvuigroup.h"
#include "zorvuitext.h"

namespace
{

// A screen with the texts title, a, b and c and a dependant d inside a
// group, wired by one depends expression.
class DependsTree
{
  public:
    explicit DependsTree(const QString &expression)
        : m_root(nullptr, "root")
    {
        m_root.SetArea(ZorvRect(0, 0, 100, 100));
        auto *group = new ZorvUIGroup(&m_root, "group");
        for (const char *name : {"title", "a", "b", "c"})
            m_texts[name] = new ZorvUIText(group, name);
        m_dependant = new ZorvUIType(group, "d");
        m_root.SetDependsMap({{"d", expression}});
        m_root.ConnectDependants(true);
    }

    // Texts named in content get text, the others become empty again.
    void Fill(const QString &content)
    {
        for (auto it = m_texts.begin(); it != m_texts.end(); ++it)
            it.value()->SetText("x");
        for (auto it = m_texts.begin(); it != m_texts.end(); ++it)
        {
            if (!content.split(',').contains(it.key()))
                it.value()->SetText("");
        }
    }

    ZorvUIType m_root;
    QMap<QString, ZorvUIText *> m_texts;
    ZorvUIType *m_dependant {nullptr};
};

TEST(Depends, ExpressionsAsATable)
{
    MainWindowGuard guard;
    struct Case { const char *expression; const char *content; bool visible; };
    const Case cases[] = {
        {"title", "", false},
        {"title", "title", true},
        {"!title", "", true},
        {"!title", "title", false},
        {"a|b", "b", true},
        {"a|b", "", false},
        {"a&b", "a", false},
        {"a&b", "a,b", true},
        {"missing", "a,b,c,title", false},
        {"!missing", "", true},
        {"a|a", "", true},
        // Left to right: hidden while (a or b empty) and c empty.
        {"a&b|c", "b", false},
        {"a&b|c", "b,c", true},
        {"a&b|c", "a,b", true},
        // Hidden while (a and b empty) or c empty.
        {"a|b&c", "c", false},
        {"a|b&c", "a,c", true},
        {"a|b&c", "a,b", false},
        {"a|!b", "b", false},
        {"a|!b", "", true},
    };
    for (const Case &c : cases)
    {
        DependsTree tree(c.expression);
        tree.Fill(c.content);
        EXPECT_EQ(tree.m_dependant->IsVisible(), c.visible)
            << c.expression << " with content " << c.content;
    }
}

TEST(Depends, ExistingDependeesStartAsDefault)
{
    MainWindowGuard guard;
    DependsTree plain("a");
    EXPECT_FALSE(plain.m_dependant->IsVisible());
    DependsTree negated("!a");
    EXPECT_TRUE(negated.m_dependant->IsVisible());
}

TEST(Depends, HiddenByDependenciesIgnoresShow)
{
    MainWindowGuard guard;
    DependsTree tree("title");
    ZorvUIType *d = tree.m_dependant;
    d->Show();
    EXPECT_FALSE(d->IsVisible());

    tree.Fill("title");
    EXPECT_TRUE(d->IsVisible());
    d->Hide();
    EXPECT_FALSE(d->IsVisible());
    d->Show();
    EXPECT_TRUE(d->IsVisible());
}

} // namespace
