#ifndef ZORV_TEST_DISPLAYTEST_H
#define ZORV_TEST_DISPLAYTEST_H

#include <QGuiApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

// True when the suite's main found the test display (ZORV_TEST_DISPLAY,
// set by scripts/test.sh, which starts Xvfb) and runs on it.
inline bool HaveTestDisplay(void)
{
    return QGuiApplication::platformName() == "xcb";
}

// Skips a test that needs GL on the display when there is none; under CI
// a missing display is a failure, as a missing database is.
#define ZORV_REQUIRE_DISPLAY()                                               \
    do {                                                                     \
        if (!HaveTestDisplay())                                              \
        {                                                                    \
            if (qgetenv("CI") == "true")                                     \
                FAIL() << "No test display under CI: scripts/test.sh "       \
                          "starts Xvfb and sets ZORV_TEST_DISPLAY";          \
            GTEST_SKIP() << "No test display: run scripts/test.sh, or start "\
                            "Xvfb and set ZORV_TEST_DISPLAY to its display"; \
        }                                                                    \
    } while (false)

#endif // ZORV_TEST_DISPLAYTEST_H
