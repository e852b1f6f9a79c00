// The lower layers reach the core context only through the look-ups it
// installs, and only the program's context (gCoreContext) answers.
#include <gtest/gtest.h>

#include <thread>

#include "corecontexttesthelpers.h"
#include "hooks/programstate.h"
#include "hooks/settingssource.h"
#include "network/backendlink.h"

namespace
{
// Makes the fixture's context the program's one for the scope.
class ProgramContextScope
{
  public:
    explicit ProgramContextScope(ZorvCoreContext *ctx) : m_saved(gCoreContext)
    {
        gCoreContext = ctx;
    }
    ~ProgramContextScope() { gCoreContext = m_saved; }
    ProgramContextScope(const ProgramContextScope &) = delete;
    ProgramContextScope &operator=(const ProgramContextScope &) = delete;

  private:
    ZorvCoreContext *m_saved;
};
} // namespace

TEST_F(CoreContextTest, LowerLayersHearOnlyTheProgramsContext)
{
    m_ctx->SetGUIObject(&m_gui);
    Override("HooksTestSetting", "from-context");

    {
        // A context that is not the program's answers nothing.
        ProgramContextScope none(nullptr);
        EXPECT_EQ(SettingsSource::Current(), nullptr);
        EXPECT_EQ(ProgramState::Current(), nullptr);
        EXPECT_EQ(BackendLink::Current(), nullptr);
        EXPECT_FALSE(ProgramState::OnUIThread());
        EXPECT_EQ(SettingsSource::Setting("HooksTestSetting", "default"),
                  "default");
    }

    ProgramContextScope program(m_ctx);
    SettingsSource *settings = SettingsSource::Current();
    ProgramState *state = ProgramState::Current();
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(state, nullptr);
    EXPECT_NE(BackendLink::Current(), nullptr);

    EXPECT_EQ(SettingsSource::Setting("HooksTestSetting", "default"),
              "from-context");
    EXPECT_EQ(settings->GetHostName(), QString(kHost));
    EXPECT_TRUE(state->HasGUI());
    EXPECT_EQ(state->GetGUIObject(), &m_gui);
    EXPECT_FALSE(state->IsExiting());

    // The context was made on this thread, which makes it the UI thread.
    EXPECT_TRUE(ProgramState::OnUIThread());
    bool elsewhere = true;
    std::thread other([&] { elsewhere = ProgramState::OnUIThread(); });
    other.join();
    EXPECT_FALSE(elsewhere);
}
