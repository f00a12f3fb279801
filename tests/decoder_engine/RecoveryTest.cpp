// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The output's rules for a lost device, whichever backend lost it.
#include "output/Recovery.h"
#include "output/OutputRules.h"

#include <gtest/gtest.h>

#include <string>

using namespace vbmp3;
using namespace std::chrono_literals;

// Runs one device loss to two endings, back before the 500 ms limit or never back, and checks the
// outcome and what stderr said.
TEST(Recovery, LooksForTheDeviceUntilTheLimitAndSaysWhatHappened) {
    OutputRules rules;
    rules.setRecoveryLimit(500ms);
    // Times are offsets from this zero point, so no real clock is read.
    const Recovery::Clock::time_point t0{};
    struct Case {
        const char* name;
        bool comesBack;
    } cases[] = {{"back in time", true}, {"gone for good", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recovery recovery(rules);
        testing::internal::CaptureStderr();
        recovery.begin("PulseAudio: Connection terminated", t0);
        // A second loss while recovering is ignored: the limit still counts from t0, and "again"
        // must never reach stderr.
        recovery.begin("again", t0 + 100ms); // one loss, one message, one start
        EXPECT_TRUE(recovery.active());
        EXPECT_EQ(recovery.nextTry(t0), t0 + OutputRules::retryInterval);
        EXPECT_FALSE(recovery.expired("PulseAudio", t0 + 499ms));
        if (c.comesBack)
            recovery.succeeded();
        // Exactly at the 500 ms limit: expired only if succeeded() was not called first.
        const bool expired = recovery.expired("PulseAudio", t0 + 500ms);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(expired, !c.comesBack);
        // Both endings leave recovery inactive, whether by success or by expiry.
        EXPECT_FALSE(recovery.active());
        EXPECT_NE(said.find("the sound output went away (PulseAudio: Connection terminated); "
                            "waiting 500 ms"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("again"), std::string::npos) << said;
        // Exactly one of "is back" or "did not come back" is printed, matching the case.
        EXPECT_EQ(said.find("is back") != std::string::npos, c.comesBack) << said;
        EXPECT_EQ(said.find("did not come back within 500 ms") != std::string::npos, !c.comesBack)
            << said;
    }
}
