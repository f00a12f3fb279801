// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using Step = std::function<void(PlayerFixture&)>;
// A step that does nothing, for rows whose setup or action is empty.
void nothing(PlayerFixture&) {}

// Each row checks the player's polling and seek switches, the calls that changed the library, and
// the state the fake library ends in. Notable rows: a resume sends `restart` while a play after
// stop sends `play`; a repeated track end replays with `play` and no seek; a failed open makes no
// play call; a command that repeats the current state calls nothing.
TEST(Transport, StateTable) {
    struct Situation {
        const char* name;
        Step reach; // everything before the last step
        Step last;  // the step whose library calls are checked
        bool polling;
        bool seekEnabled;
        std::string calls;
        int32_t state;
    };
    const Situation table[] = {
        {"after start-up", nothing, nothing, false, false, "", 0},
        {"open and play succeeded", nothing,
         [](PlayerFixture& p) { p.player.openFile(QStringLiteral("/music/a.mp3")); }, true, true,
         "open(/music/a.mp3) play", 1},
        {"paused", [](PlayerFixture& p) { p.open(); }, [](PlayerFixture& p) { p.player.pause(); },
         false, true, "pause", 2},
        {"resumed",
         [](PlayerFixture& p) {
             p.open();
             p.tick(40);
             p.player.pause();
         },
         [](PlayerFixture& p) { p.player.play(); }, true, true, "restart", 1},
        {"stopped", [](PlayerFixture& p) { p.open(); }, [](PlayerFixture& p) { p.player.stop(); },
         false, false, "stop", 0},
        {"stopped from pause",
         [](PlayerFixture& p) {
             p.open();
             p.player.pause();
         },
         [](PlayerFixture& p) { p.player.stop(); }, false, false, "stop", 0},
        {"track ended, repeat off",
         [](PlayerFixture& p) {
             p.open();
             p.tick(40);
             p.fake.state = 0;
         },
         [](PlayerFixture& p) { p.tick(0); }, false, false, "", 0},
        {"track ended, repeat on, replayed",
         [](PlayerFixture& p) {
             p.open();
             p.player.toggleRepeat();
             p.tick(40);
             p.fake.state = 0;
         },
         [](PlayerFixture& p) { p.tick(0); }, true, true, "play", 1},
        {"open failed", [](PlayerFixture& p) { p.fake.result("open", 0); },
         [](PlayerFixture& p) { p.player.openFile(QStringLiteral("/music/bad.mp3")); }, false,
         false, "open(/music/bad.mp3)", 0},
        {"play while playing does nothing", [](PlayerFixture& p) { p.open(); },
         [](PlayerFixture& p) { p.player.play(); }, true, true, "", 1},
        {"pause while paused does nothing",
         [](PlayerFixture& p) {
             p.open();
             p.player.pause();
         },
         [](PlayerFixture& p) { p.player.pause(); }, false, true, "", 2},
        {"stop while stopped does nothing",
         [](PlayerFixture& p) {
             p.open();
             p.player.stop();
         },
         [](PlayerFixture& p) { p.player.stop(); }, false, false, "", 0},
        {"play after stop starts again", [](PlayerFixture& p) { p.open(), p.player.stop(); },
         [](PlayerFixture& p) { p.player.play(); }, true, true, "play", 1},
    };
    for (const Situation& s : table) {
        SCOPED_TRACE(s.name);
        PlayerFixture p;
        s.reach(p);
        // The log is cleared after `reach`, so `calls` holds only what the last step sent.
        p.fake.clear();
        s.last(p);
        EXPECT_EQ(p.player.polling(), s.polling);
        EXPECT_EQ(p.player.seekEnabled(), s.seekEnabled);
        EXPECT_EQ(p.changes(), s.calls);
        // The fake's own state, that is, where the library ended up, not what the player believes.
        EXPECT_EQ(p.fake.state, s.state);
    }
}

// The player acts on what the library says, not on what it last did.
TEST(Transport, CommandsFollowTheReportedState) {
    // After the open the fake's state is overwritten with no poll to report it, so each command
    // has to pick its call from the state the library gives: with 2 reported, play sends
    // `restart`, and pause with 0 reported sends nothing.
    const struct {
        const char* name;
        int32_t reported;
        Step command;
        std::string calls;
    } table[] = {
        {"play when the library stopped by itself", 0, [](PlayerFixture& p) { p.player.play(); },
         "play"},
        {"play when it reports paused", 2, [](PlayerFixture& p) { p.player.play(); }, "restart"},
        {"pause when it reports stopped", 0, [](PlayerFixture& p) { p.player.pause(); }, ""},
        {"stop when it reports paused", 2, [](PlayerFixture& p) { p.player.stop(); }, "stop"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        PlayerFixture p;
        p.open();
        // Set after the open, so the player's own record still says playing.
        p.fake.state = row.reported;
        row.command(p);
        EXPECT_EQ(p.changes(), row.calls);
    }
}

// After a poll at 40 s and a pause, the resume and the stop leave the seek bar at 40; only the
// play from stopped sets it back to 0, and no seek call is made for it.
TEST(Transport, PlayResetsTheSeekBarButResumeAndStopDoNot) {
    PlayerFixture p;
    p.open();
    p.tick(40);
    p.player.pause();
    p.player.play();
    EXPECT_EQ(p.player.seekValue(), 40);
    p.player.stop();
    EXPECT_EQ(p.player.seekValue(), 40);
    p.player.play();
    EXPECT_EQ(p.player.seekValue(), 0);
    EXPECT_EQ(p.fake.count("seek"), 0);
}

// Each row makes one library call fail and checks that the controls keep what the library's state
// allows: a failed play leaves polling and seeking off with the track still open, a failed pause
// or stop leaves them on, and a failed open after a good one closes the track.
TEST(Transport, FailedCallsLeaveTheControlsAsReported) {
    const struct {
        const char* name;
        Step reach;
        const char* failing;
        Step act;
        bool polling;
        bool seekEnabled;
        bool trackOpen;
    } table[] = {
        {"play", nothing, "play", [](PlayerFixture& p) { p.open(); }, false, false, true},
        {"resume", [](PlayerFixture& p) { p.open(), p.player.pause(); }, "restart",
         [](PlayerFixture& p) { p.player.play(); }, false, true, true},
        {"pause", [](PlayerFixture& p) { p.open(); }, "pause",
         [](PlayerFixture& p) { p.player.pause(); }, true, true, true},
        {"stop", [](PlayerFixture& p) { p.open(); }, "stop",
         [](PlayerFixture& p) { p.player.stop(); }, true, true, true},
        {"stop from pause", [](PlayerFixture& p) { p.open(), p.player.pause(); }, "stop",
         [](PlayerFixture& p) { p.player.stop(); }, true, true, true},
        {"open after a good one", [](PlayerFixture& p) { p.open(); }, "open",
         [](PlayerFixture& p) { p.player.openFile(QStringLiteral("/music/bad.mp3")); }, false,
         false, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        PlayerFixture p;
        row.reach(p);
        // Made before `act`; a row may send no signal, so its last value is checked only if one
        // was sent.
        QSignalSpy transport(&p.player, &Player::transportEnabledChanged);
        // Scripted after `reach`, so only the call made in `act` returns 0.
        p.fake.script(row.failing, {0});
        row.act(p);
        EXPECT_EQ(p.player.polling(), row.polling);
        EXPECT_EQ(p.player.seekEnabled(), row.seekEnabled);
        EXPECT_EQ(p.player.trackOpen(), row.trackOpen);
        if (!transport.isEmpty()) {
            EXPECT_EQ(transport.last().at(0).toBool(), row.trackOpen);
        }
    }
}

TEST(Transport, AnyNonZeroFlagCountsAsSuccess) {
    PlayerFixture p;
    // 0x100 has a low byte of zero and still counts as success, so the result is not cut down to a
    // byte before it is tested.
    p.fake.result("open", 0x100); // low byte zero
    p.fake.result("play", 0x200);
    p.open();
    EXPECT_TRUE(p.player.trackOpen());
    EXPECT_TRUE(p.player.polling());
    EXPECT_TRUE(p.player.seekEnabled());
}

// Each toggle flips repeat and sends `repeatChanged` with the new value, while the library is
// never called.
TEST(Transport, RepeatToggles) {
    PlayerFixture p;
    QSignalSpy shown(&p.player, &Player::repeatChanged);
    for (bool expected : {true, false, true}) {
        p.player.toggleRepeat();
        EXPECT_EQ(p.player.repeat(), expected);
        EXPECT_EQ(shown.takeFirst().at(0).toBool(), expected);
    }
    EXPECT_TRUE(p.fake.calls.empty());
}

// Each volume from 0 to 100 is sent as the same value for both channels and then shown, with no
// track opened.
TEST(Transport, VolumeIsSentAsBothChannelsEvenWithNoTrack) {
    PlayerFixture p;
    QSignalSpy shown(&p.player, &Player::volumeChanged);
    for (int volume : {0, 37, 100}) {
        p.fake.clear();
        p.player.setVolume(volume);
        const std::string v = std::to_string(volume);
        EXPECT_EQ(p.fake.trace(), "setVolume(" + v + "," + v + ")");
        EXPECT_EQ(shown.takeFirst().at(0).toInt(), volume);
    }
}

// Starting the library calls init, sets the analysis window to 3 and reads the volume. A read of 0
// to 100 is taken: 40 and 0 are sent back as both channels, while 100 sends nothing. Anything
// outside that range, including 65536 + 40, is not taken, and the volume stays at 100.
TEST(Transport, LibraryStartsWithItsAnalysisWindowAndHandsOverItsVolume) {
    const struct {
        int32_t reported;
        int volume;
        const char* calls;
    } table[] = {
        {100, 100, "init setFftWindow(3) getVolume"},
        {40, 40, "init setFftWindow(3) getVolume setVolume(40,40)"},
        {0, 0, "init setFftWindow(3) getVolume setVolume(0,0)"},
        {101, 100, "init setFftWindow(3) getVolume"},
        {-1, 100, "init setFftWindow(3) getVolume"},
        {65536 + 40, 100, "init setFftWindow(3) getVolume"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.reported);
        PlayerFixture p;
        p.fake.volume = row.reported;
        EXPECT_TRUE(p.player.startLibrary());
        EXPECT_EQ(p.player.volume(), row.volume);
        EXPECT_EQ(p.fake.trace(), row.calls);
    }
    // A failed init makes `startLibrary` return false, and no other call follows it.
    PlayerFixture failing;
    failing.fake.result("init", 0);
    EXPECT_FALSE(failing.player.startLibrary());
    EXPECT_EQ(failing.fake.trace(), "init");
}

// With a track open, closing calls close, then free.
TEST(Transport, ClosingReleasesTheTrackThenTheLibrary) {
    PlayerFixture playing;
    playing.open();
    playing.player.closeLibrary();
    EXPECT_EQ(playing.fake.trace(), "close free");

    // After a failed open there is no track, so closing only frees the library.
    PlayerFixture failed;
    failed.fake.result("open", 0);
    failed.open();
    failed.player.closeLibrary();
    EXPECT_EQ(failed.fake.trace(), "free");
}

// The dancer runs while playing with the analyzer on. Each play or resume attempt starts a
// fresh run, a failed one showing a single frame; it stops when playback or the analyzer stops.
TEST(Dancer, RunsWhilePlayingWithTheAnalyzerOn) {
    // Every row starts playing with the analyzer on and the dancer running. The stop count
    // expected is 1 exactly when a run existed before or was started in `act` and is not running
    // afterwards.
    const struct {
        const char* name;
        Step reach;
        Step act;
        int starts;
        bool running;
    } table[] = {
        {"play", [](PlayerFixture& p) { p.player.stop(); },
         [](PlayerFixture& p) { p.player.play(); }, 1, true},
        {"failed play",
         [](PlayerFixture& p) {
             p.player.stop();
             p.fake.script("play", {0});
         },
         [](PlayerFixture& p) { p.player.play(); }, 1, false},
        {"resume", [](PlayerFixture& p) { p.player.pause(); },
         [](PlayerFixture& p) { p.player.play(); }, 1, true},
        {"failed resume",
         [](PlayerFixture& p) {
             p.player.pause();
             p.fake.script("restart", {0});
         },
         [](PlayerFixture& p) { p.player.play(); }, 1, false},
        {"play while playing", nothing, [](PlayerFixture& p) { p.player.play(); }, 0, true},
        {"a new track", nothing, [](PlayerFixture& p) { p.player.openFile("/music/b.mp3"); }, 1,
         true},
        {"pause", nothing, [](PlayerFixture& p) { p.player.pause(); }, 0, false},
        {"failed pause", [](PlayerFixture& p) { p.fake.script("pause", {0}); },
         [](PlayerFixture& p) { p.player.pause(); }, 0, true},
        {"stop", nothing, [](PlayerFixture& p) { p.player.stop(); }, 0, false},
        {"track end", [](PlayerFixture& p) { p.fake.state = 0; },
         [](PlayerFixture& p) { p.tick(0); }, 0, false},
        {"track end with repeat: the run goes on",
         [](PlayerFixture& p) {
             p.player.toggleRepeat();
             p.fake.state = 0;
         },
         [](PlayerFixture& p) { p.tick(0); }, 0, true},
        {"analyzer off", nothing, [](PlayerFixture& p) { p.player.toggleAnalyzer(); }, 0, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        PlayerFixture p;
        // The analyzer is switched on before the open, so the open's play starts the dancer.
        p.player.toggleAnalyzer();
        p.open();
        ASSERT_TRUE(p.player.dancerRunning());
        row.reach(p);
        QSignalSpy started(&p.player, &Player::dancerStarted);
        QSignalSpy stopped(&p.player, &Player::dancerStopped);
        // Taken after `reach`, which may already have stopped the run, for example the stop in
        // "play".
        const bool wasRunning = p.player.dancerRunning();
        row.act(p);
        EXPECT_EQ(started.count(), row.starts);
        EXPECT_EQ(p.player.dancerRunning(), row.running);
        // Every run that ends says so once.
        EXPECT_EQ(stopped.count(), (wasRunning || row.starts) && !row.running ? 1 : 0);
    }
}

// Switching the analyzer on asks the library for its state once and starts the dancer only when
// that state is playing (1); paused (2) and stopped (0) start nothing.
TEST(Dancer, AnalyzerSwitchedOnStartsItOnlyDuringPlayback) {
    for (int32_t state : {0, 1, 2}) {
        SCOPED_TRACE(state);
        PlayerFixture p;
        p.open();
        if (state == 2)
            p.player.pause();
        if (state == 0)
            p.player.stop();
        QSignalSpy shown(&p.player, &Player::analyzerChanged);
        QSignalSpy started(&p.player, &Player::dancerStarted);
        p.fake.clear();
        p.player.toggleAnalyzer();
        EXPECT_TRUE(p.player.analyzerOn());
        EXPECT_EQ(shown.count(), 1);
        EXPECT_EQ(started.count(), state == 1 ? 1 : 0);
        EXPECT_EQ(p.player.dancerRunning(), state == 1);
        EXPECT_EQ(p.fake.trace(), "getState");
    }
    // With the analyzer left off, an open that plays starts no dancer.
    PlayerFixture quiet; // analyzer off: plays start no dancer
    QSignalSpy started(&quiet.player, &Player::dancerStarted);
    quiet.open();
    EXPECT_EQ(started.count(), 0);
}

TEST(Poll, RealTicksMoveTheSeekBarAndAFailedPauseKeepsTheSecond) {
    PlayerFixture p;
    p.open();
    // The real poll timer, found by its object name.
    const auto* poll = p.player.findChild<QTimer*>(QStringLiteral("poll"));
    ASSERT_NE(poll, nullptr);
    // Waits until at least 200 ms of the current interval have passed, so that a restarted timer
    // would show more time left than `left`.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return poll->remainingTime() < Player::pollIntervalMs - 200; }, 5000));
    const int left = poll->remainingTime();
    p.fake.script("pause", {0}); // switches the running poll "on" again
    p.player.pause();
    ASSERT_TRUE(p.player.polling());
    // The second that was running, not a new one.
    EXPECT_LE(poll->remainingTime(), left);

    p.fake.position = 7;
    QSignalSpy moves(&p.player, &Player::seekBarChanged);
    // A real poll picks up position 7 and moves the seek bar to it without any seek call to the
    // library.
    ASSERT_TRUE(moves.wait(10000));
    EXPECT_EQ(moves.last().at(0).toInt(), 7);
    EXPECT_EQ(p.fake.count("seek"), 0);
}

} // namespace
