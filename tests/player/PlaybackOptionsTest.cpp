// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Repeat and Loudness reach the library as playback options; a library that loops by itself
// makes the position go back without a seek, and one without the call leaves the replay at the
// track's end to the poll.
#include "PlayerFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using Step = std::function<void(Player&)>;

void repeat(Player& p) {
    p.toggleRepeat();
}
void loudness(Player& p) {
    p.toggleLoudness();
}

} // namespace

TEST(PlaybackOptions, EachToggleSendsBothSwitchesAndNothingGoesBeforeTheLibraryStarts) {
    const struct {
        const char* what;
        std::vector<Step> beforeStart;
        std::vector<Step> afterStart;
        std::string calls;
        bool repeatOn, loudnessOn;
    } cases[] = {
        {"neither", {}, {}, "", false, false},
        {"repeat set before the start", {repeat}, {}, "setPlaybackOptions(1)", true, false},
        {"loudness set before the start", {loudness}, {}, "setPlaybackOptions(2)", false, true},
        {"both before", {loudness, repeat}, {}, "setPlaybackOptions(3)", true, true},
        {"on and off again before", {repeat, repeat}, {}, "", false, false},
        {"toggles after the start",
         {},
         {repeat, loudness, repeat, loudness},
         "setPlaybackOptions(1) setPlaybackOptions(3) setPlaybackOptions(2) "
         "setPlaybackOptions(0)",
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerFixture p;
        for (const Step& step : c.beforeStart)
            step(p.player);
        ASSERT_TRUE(p.player.startLibrary());
        // The library's own start calls come first.
        EXPECT_EQ(p.fake.calls.front().name, "init");
        for (const Step& step : c.afterStart)
            step(p.player);
        EXPECT_EQ(p.fake.trace({"setPlaybackOptions"}), c.calls);
        EXPECT_EQ(p.player.repeat(), c.repeatOn);
        EXPECT_EQ(p.player.loudness(), c.loudnessOn);
    }
}

TEST(PlaybackOptions, LoudnessTogglesAndSaysSo) {
    PlayerFixture p;
    QSignalSpy shown(&p.player, &Player::loudnessChanged);
    for (bool expected : {true, false, true}) {
        p.player.toggleLoudness();
        EXPECT_EQ(p.player.loudness(), expected);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.takeLast().value(0).toBool(), expected);
    }
}

// The desktop is told of a jump when the heard position goes back while the library loops; not
// for a seek of the user's, and never when the library did not take the option.
TEST(PlaybackOptions, ALoopTurnIsAJumpOnlyWhenTheLibraryLoops) {
    for (const bool libraryLoops : {true, false}) {
        SCOPED_TRACE(libraryLoops);
        PlayerFixture p;
        p.fake.result("setPlaybackOptions", libraryLoops ? 1 : 0);
        ASSERT_TRUE(p.player.startLibrary());
        p.open();
        p.player.toggleRepeat();
        QSignalSpy jumps(&p.player, &Player::positionJumped);
        for (int64_t heard : {2000, 5000, 9000}) {
            p.fake.heardFrame = heard;
            p.tick(int32_t(heard / 1000));
        }
        EXPECT_EQ(jumps.size(), 0);
        p.fake.heardFrame = 400;
        p.tick(0);
        EXPECT_EQ(jumps.size(), libraryLoops ? 1 : 0);
        // A seek back is the user's, said once by the seek itself.
        p.player.seekTo(0);
        const qsizetype afterSeek = jumps.size();
        p.fake.heardFrame = 100;
        p.tick(0);
        EXPECT_EQ(jumps.size(), afterSeek);
        // The fallback: the library stopped at the end, the poll plays the track again.
        p.fake.state = 0;
        p.tick(0);
        EXPECT_EQ(p.fake.count("play"), 1);
    }
}

// A turn of the loop is told when the clock says it is heard, not by a poll that notices it
// later: the position then is the loop's start.
TEST(PlaybackOptions, ALoopTurnIsToldWhenItIsHeard) {
    PlayerFixture p;
    ASSERT_TRUE(p.player.startLibrary());
    p.open();
    p.player.toggleRepeat();
    // The library loops over [1 s, 3 s) at 1000 frames a second, heard 2.8 s in at the start.
    p.fake.loopStart = 1000;
    p.fake.loopEnd = 3000;
    const auto start = std::chrono::steady_clock::now();
    p.fake.beforeCall = [&](const FakeDecoder::Call&) {
        const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        const int64_t heard = 2800 + ms;
        p.fake.heardFrame = heard < 3000 ? heard : 1000 + (heard - 3000) % 2000;
    };
    p.tick(2);
    QSignalSpy jumps(&p.player, &Player::positionJumped);
    qint64 atJump = -1;
    QObject::connect(&p.player, &Player::positionJumped, [&] {
        if (atJump < 0)
            atJump = p.player.heardMicroseconds();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !jumps.isEmpty(); }, 20000));
    EXPECT_GE(atJump, 1000000);
    EXPECT_LT(atJump, 2900000);
    EXPECT_EQ(jumps.front().value(0).toInt(), 1);
}
