// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TerminationSignals.h"

#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// Log-out reaches the program as the close box does, through its event loop.
TEST(TerminationSignals, ASignalReachesTheHandlerOnTheEventLoop) {
    bool handled = false;
    {
        TerminationSignals termination([&] { handled = true; });
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return handled; }, 10000));
    }
    // Gone with it: the signal's fallback no longer ends this process.
}

// An event loop that never gets to the handler (held by a library call at start) does not
// keep the program alive: the signal ends it all the same.
TEST(TerminationSignals, ASignalEndsTheProgramWhenTheEventLoopIsHeld) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TerminationSignals termination([] {});
            ::raise(SIGTERM);
            for (;;)
                ::pause();
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

} // namespace
