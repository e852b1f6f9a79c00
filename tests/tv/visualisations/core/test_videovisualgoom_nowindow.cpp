// A process without widgets has no main window: goom keeps its own limit
// there instead of making a window it cannot have.
#include <gtest/gtest.h>

#include "audioplayer.h"
#include "logcapture.h"
#include "visualisations/videovisualgoom.h"

namespace
{

class PlainRender : public ZorvRender
{
  public:
    PlainRender() : ZorvRender(kRenderTypeOpenGL2) {}
};

TEST(VideoVisualGoomNoWindowTest, PictureIsItsOwnLimitWithoutAMainWindow)
{
    ASSERT_EQ(QCoreApplication::instance()->metaObject()->className(),
              QString("QCoreApplication"));
    AudioPlayer audio(nullptr, false);
    auto *render = new PlainRender;
    ReferenceLocker release(render);
    for (const char *name : {"Goom", "Goom HD"})
    {
        DebugLogCapture log;
        std::unique_ptr<VideoVisual> vis(VideoVisual::Create(name, &audio, render));
        ASSERT_NE(vis, nullptr) << name;
        EXPECT_EQ(static_cast<VideoVisualGoom *>(vis.get())->PictureSize(),
                  QSize(600, 400)) << name;
        EXPECT_TRUE(log.Collect().contains("Visualiser: Initialised Goom (600x400)"));
    }
}

} // namespace
