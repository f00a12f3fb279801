// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerFixture.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(Seeking, UserMovesSeekOnlyWhilePlayingOrPaused) {
    const struct {
        const char* name;
        std::function<void(PlayerFixture&)> reach;
        bool seeks;
    } table[] = {
        {"no track", [](PlayerFixture&) {}, false},
        {"stopped", [](PlayerFixture& p) { p.open(), p.player.stop(); }, false},
        {"ended", [](PlayerFixture& p) { p.open(), p.fake.state = 0, p.tick(0); }, false},
        {"paused", [](PlayerFixture& p) { p.open(), p.player.pause(); }, true},
        {"playing", [](PlayerFixture& p) { p.open(); }, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        PlayerFixture p;
        row.reach(p);
        p.fake.clear();
        p.player.holdSeekBar();
        p.player.seekTo(50);
        EXPECT_EQ(p.fake.trace({"seek"}), row.seeks ? "seek(50)" : "");
        EXPECT_TRUE(p.player.seekFollowsPlayback());
    }
}

// A seek the library could not make (damage at the target) leaves playback where it was: the
// bar, the position and the desktop say where that is, not where the user aimed.
TEST(Seeking, ASeekThatDidNotLandShowsWherePlaybackIs) {
    PlayerFixture p;
    p.open();
    p.tick(60);
    p.fake.followCalls = false;
    QSignalSpy jumps(&p.player, &Player::positionJumped);
    p.player.seekTo(200);
    EXPECT_EQ(p.fake.trace({"seek"}), "seek(200)");
    EXPECT_EQ(p.player.position(), 60);
    EXPECT_EQ(p.player.seekValue(), 60);
    ASSERT_EQ(jumps.size(), 1);
    EXPECT_EQ(jumps.front().value(0).toInt(), 60);
    EXPECT_EQ(p.player.heardMicroseconds() / 1000000, 60);
}

TEST(Seeking, HeldBarIsLeftAloneUntilTheNextMove) {
    PlayerFixture p;
    p.open();
    p.tick(60);
    QSignalSpy moves(&p.player, &Player::seekBarChanged);
    p.player.holdSeekBar();
    p.tick(61);
    p.tick(62);
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(p.player.seekValue(), 60);

    // Released where it was taken: no move, so it stays held.
    p.tick(63);
    EXPECT_EQ(p.player.seekValue(), 60);
    // The next move, here the user's, lets it follow again; the poll's own moves never seek.
    p.player.seekTo(65);
    p.tick(70);
    EXPECT_EQ(p.player.seekValue(), 70);
    EXPECT_EQ(p.fake.trace({"seek"}), "seek(65)");

    // A move of the player's own also ends a hold: a play from the start.
    p.player.holdSeekBar();
    p.player.stop();
    p.player.play();
    p.tick(3);
    EXPECT_EQ(p.player.seekValue(), 3);
    EXPECT_EQ(p.fake.count("seek"), 1);
}

TEST(Seeking, LengthsAndPositionsOutsideTheBarAreClampedNotWrapped) {
    const struct {
        int32_t length;
        int32_t position;
        int maximum;
        int shown;
    } table[] = {
        {300, 400, 300, 300}, // past the end: at the maximum
        {32767, 40000, 32767, 32767},
        {-5, -20, 0, 0},
        {300, -1, 300, 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.length);
        PlayerFixture p;
        p.open(QStringLiteral("/music/a.mp3"), row.length);
        EXPECT_EQ(p.player.seekMaximum(), row.maximum);
        p.tick(row.position);
        EXPECT_EQ(p.player.seekValue(), row.shown);
        EXPECT_EQ(p.fake.count("seek"), 0);
    }
}

// Past what the bar holds, a step of the bar is several seconds, so the whole track fits.
TEST(Seeking, LongTrackFitsTheBarInCoarserSteps) {
    const struct {
        int32_t length;
        int step;
        int maximum;
    } table[] = {
        {32767, 1, 32767}, {32768, 2, 16384},          {39600, 2, 19800}, // 11 h
        {98302, 4, 24576}, {2147483647, 65539, 32767},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.length);
        PlayerFixture p;
        p.open(QStringLiteral("/music/book.mp3"), row.length);
        EXPECT_EQ(p.player.seekStepSeconds(), row.step);
        EXPECT_EQ(p.player.seekMaximum(), row.maximum);
        p.tick(row.length);
        EXPECT_EQ(p.player.seekValue(), row.length / row.step);
        // The bar's last step is the end, never past it.
        p.player.seekTo(row.maximum);
        EXPECT_EQ(p.changes(), "seek(" + std::to_string(row.length) + ")");
    }
}

TEST(Seeking, EverySecondOfALongTrackCanBeReached) {
    PlayerFixture p;
    p.open(QStringLiteral("/music/book.mp3"), 39600);
    const struct {
        const char* name;
        std::function<void()> move;
        int32_t second;
        int shown;
    } table[] = {
        {"a step of the bar", [&] { p.player.seekTo(100); }, 200, 100},
        {"the bar's next step", [&] { p.player.seekTo(101); }, 202, 101},
        {"an odd second", [&] { p.player.seekToSecond(36001); }, 36001, 18000},
        {"the last second", [&] { p.player.seekToSecond(39599); }, 39599, 19799},
        {"past the end", [&] { p.player.seekToSecond(50000); }, 39600, 19800},
        {"before the start", [&] { p.player.seekToSecond(-3); }, 0, 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        p.fake.clear();
        QSignalSpy jumps(&p.player, &Player::positionJumped);
        row.move();
        EXPECT_EQ(p.changes(), "seek(" + std::to_string(row.second) + ")");
        EXPECT_EQ(p.player.seekValue(), row.shown);
        ASSERT_EQ(jumps.count(), 1);
        EXPECT_EQ(jumps.front().front().toInt(), row.second);
        p.tick(row.second);
        EXPECT_EQ(p.player.seekValue(), row.shown);
    }
}

// The clock the desktop reads: the library's heard frames at its own rate, asked every time.
TEST(Seeking, HeardPositionAndLengthAreExact) {
    const struct {
        const char* name;
        int32_t rate;
        int64_t heard;
        int64_t length;
        qint64 heardUs;
        qint64 lengthUs;
    } table[] = {
        {"milliseconds", 1000, 3456, 800, 3456000, 800000},
        {"CD rate", 44100, 44100 * 3 + 4410, 35280, 3100000, 800000},
        {"odd rate", 11025, 1, 11025, 90, 1000000},
        {"longest", 8000, int64_t(1) << 50, int64_t(1) << 50, 140737488355328000,
         140737488355328000},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        PlayerFixture p;
        p.fake.timingRate = row.rate;
        p.fake.lengthFrames = row.length;
        p.open(QStringLiteral("/music/a.mp3"), 0);
        EXPECT_EQ(p.player.lengthMicroseconds(), row.lengthUs);
        p.fake.heardFrame = row.heard;
        EXPECT_EQ(p.player.heardMicroseconds(), row.heardUs);
        EXPECT_EQ(p.fake.trace(), "getTiming");
    }
}

TEST(Seeking, HeardPositionWhenNothingIsHeard) {
    PlayerFixture p;
    EXPECT_EQ(p.player.heardMicroseconds(), 0); // no track
    p.open(QStringLiteral("/music/a.mp3"), 10);
    p.tick(4);
    EXPECT_EQ(p.player.heardMicroseconds(), 4000000);
    // Played to the end, not yet polled: the whole track has been heard.
    p.fake.state = 0;
    EXPECT_EQ(p.player.heardMicroseconds(), 10000000);
    // A cut file ended early: the length it played, not the one it claimed.
    p.fake.lengthFrames = 4200;
    EXPECT_EQ(p.player.heardMicroseconds(), 4200000);
    p.tick(0);
    EXPECT_EQ(p.player.heardMicroseconds(), 0);
}

// A cut file, or one whose header overstated its length, ends where its sound ends: from then
// on the length is the one that played, said once.
TEST(Seeking, AnEarlyEndTellsTheLengthThatPlayed) {
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat);
        PlayerFixture p;
        p.open(QStringLiteral("/music/cut.flac"), 10);
        if (repeat)
            p.player.toggleRepeat();
        QSignalSpy lengths(&p.player, &Player::lengthChanged);
        p.tick(4);
        EXPECT_EQ(lengths.count(), 0);
        p.fake.state = 0;
        p.fake.lengthFrames = 4200;
        p.tick(0);
        EXPECT_EQ(p.player.lengthMicroseconds(), 4200000);
        EXPECT_EQ(lengths.count(), 1);
        p.tick(0);
        EXPECT_EQ(lengths.count(), 1);
        // The next track says its own length again.
        p.fake.lengthFrames = -1;
        p.open(QStringLiteral("/music/b.mp3"), 7);
        EXPECT_EQ(p.player.lengthMicroseconds(), 7000000);
    }
}

TEST(Seeking, TrackEndPutsTheBarAtTheStartAndRepeatPlaysAgain) {
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat);
        PlayerFixture p;
        p.open();
        if (repeat)
            p.player.toggleRepeat();
        p.tick(120);
        p.fake.state = 0;
        p.tick(0);
        EXPECT_EQ(p.player.seekValue(), 0);
        EXPECT_EQ(p.player.seekEnabled(), repeat);
        EXPECT_EQ(p.player.polling(), repeat);
        EXPECT_EQ(p.changes(), repeat ? "play" : "");
    }
}

} // namespace
