#ifndef ZORV_TEST_VECTORPATHS_H
#define ZORV_TEST_VECTORPATHS_H

#include <gtest/gtest.h>

#include <string>

#include "audio/audioconvert.h"
#include "audio/audiooutpututil.h"

// Runs each test once through the scalar paths and once through the
// vector paths (skipped where the processor has none).
class BothPaths : public ::testing::TestWithParam<bool>
{
  public:
    static std::string Name(const ::testing::TestParamInfo<bool> &info)
    {
        return info.param ? "Vector" : "Scalar";
    }

  protected:
    void SetUp() override
    {
        AudioConvert::SetVectorPathsAllowed(GetParam());
        if (GetParam() && !AudioOutputUtil::has_hardware_fpu())
            GTEST_SKIP() << "this processor has no SSE2";
    }
    void TearDown() override { AudioConvert::SetVectorPathsAllowed(true); }
};

#endif // ZORV_TEST_VECTORPATHS_H
