// The render device base: shared by reference count, never owned alone.
#include <gtest/gtest.h>

#include "zorvrender.h"

namespace
{

class CountedRender : public ZorvRender
{
  public:
    CountedRender(RenderType type, int *deleted) : ZorvRender(type), m_deleted(deleted) {}

  protected:
    ~CountedRender() override { ++*m_deleted; }

  private:
    int *m_deleted;
};

TEST(ZorvRender, StartsUnsizedAndNamedForItsType)
{
    int deleted = 0;
    auto *render = new CountedRender(kRenderTypeDirect3D9, &deleted);
    EXPECT_EQ(render->GetDebugName(), "ZorvRender:1");
    EXPECT_EQ(render->Type(), kRenderTypeDirect3D9);
    EXPECT_EQ(render->Size(), QSize(-1, -1));
    EXPECT_FALSE(render->IsErrored());
    render->Release();   // a hook only: the device stays
    EXPECT_EQ(deleted, 0);

    // The creator's one reference: its release deletes the device.
    EXPECT_EQ(render->DecrRef(), 0);
    EXPECT_EQ(deleted, 1);

    auto *gl = new CountedRender(kRenderTypeOpenGL2, &deleted);
    EXPECT_EQ(gl->GetDebugName(), "ZorvRender:4");
    gl->DecrRef();
}

TEST(ZorvRender, SharedDeviceOutlivesEitherHolder)
{
    int deleted = 0;
    // Made by the video renderer, shared with the OSD painter: whichever
    // lets go first, the other still has a working device.
    auto *render = new CountedRender(kRenderTypeOpenGL1, &deleted);
    EXPECT_EQ(render->IncrRef(), 2);

    EXPECT_EQ(render->DecrRef(), 1);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(render->Type(), kRenderTypeOpenGL1);
    EXPECT_EQ(render->DecrRef(), 0);
    EXPECT_EQ(deleted, 1);
}

} // namespace
