/*
 * Drives a Player through its window's handlers and buttons, backed by a fake decoder that records
 * each call. After each action it checks whether the poll timer runs, whether the seek bar is
 * enabled, which decoder calls were made and what state the fake ended in. The tables reach a
 * situation first, clear the fake's trace, and then take the one step under test, so only that
 * step's calls are compared. The failure tests make a single named call return 0 and then check
 * the controls.
 */
#include "PlayerFixture.h"

#include <QAction>
#include <QLineEdit>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// One row of the state table. The fake's state is 1 after play or resume, 2 after pause, and 0
// after stop, a track end or no track.
struct Situation {
    const char* name;
    std::function<void(Player&)> reach; // everything before the last step
    std::function<void(Player&)> last;  // the step whose decoder calls are checked
    bool timer;
    bool seekEnabled;
    std::string calls;
    // The fake decoder's state expected after the last step.
    int32_t state;
};

// Empty step, for rows that need no setup or whose last step is no action.
void nothing(Player&) {}

// The trace is filtered to transport calls only. This shows, for example, that a handler asks
// getState before acting, and that play while playing or pause while paused calls nothing after
// getState.
TEST(Transport, StateTableThroughTheHandlers) {
    const Situation table[] = {
        {"after start-up", nothing, nothing, false, false, "", 0},
        {"open and play succeeded", nothing,
         [](Player& p) {
             p.fake.openLength = 300;
             p.w.st.sFileName = "/music/a.mp3";
             p.w.OpenTrack(false);
         },
         true, true, "open(/music/a.mp3) getState play", 1},
        {"paused", [](Player& p) { p.open(); }, [](Player& p) { p.w.cmdPause->click(); }, false,
         true, "getState pause", 2},
        {"resumed",
         [](Player& p) {
             p.open();
             p.tick(40);
             // After pause, pressing play must resume with restart, not play from the start.
             p.w.cmdPause_Click();
         },
         [](Player& p) { p.w.cmdPlay->click(); }, true, true, "getState getState restart", 1},
        {"stopped by Stop", [](Player& p) { p.open(); }, [](Player& p) { p.w.cmdStop->click(); },
         false, false, "getState stop", 0},
        {"stopped from pause",
         [](Player& p) {
             p.open();
             p.w.cmdPause_Click();
         },
         [](Player& p) { p.w.cmdStop_Click(); }, false, false, "getState stop", 0},
        {"track ended, repeat off",
         [](Player& p) {
             p.open();
             p.tick(40);
             p.fake.state = 0;
         },
         [](Player& p) { p.tick(0); }, false, false, "getState getState", 0},
        {"track ended, repeat on, replay succeeded",
         [](Player& p) {
             p.open();
             p.w.Mn_rep_Click();
             p.tick(40);
             p.fake.state = 0;
         },
         [](Player& p) { p.tick(0); }, true, true, "getState getState play", 1},
        {"open failed", [](Player& p) { p.fake.result("open", 0); },
         [](Player& p) {
             p.w.st.sFileName = "/music/bad.mp3";
             p.w.OpenTrack(false);
         },
         false, false, "open(/music/bad.mp3)", 0},
        {"play while playing does nothing", [](Player& p) { p.open(); },
         [](Player& p) { p.w.cmdPlay_Click(); }, true, true, "getState getState", 1},
        {"pause while paused does nothing",
         [](Player& p) {
             p.open();
             p.w.cmdPause_Click();
         },
         [](Player& p) { p.w.cmdPause_Click(); }, false, true, "getState", 2},
        {"play after stop starts from 0",
         [](Player& p) {
             p.open();
             p.tick(40);
             p.w.cmdStop_Click();
         },
         [](Player& p) { p.w.cmdPlay_Click(); }, true, true, "getState getState play", 1},
    };
    // Each row gets a fresh Player, so no state leaks between rows.
    for (const Situation& s : table) {
        SCOPED_TRACE(s.name);
        Player p;
        s.reach(p);
        p.fake.clear();
        s.last(p);
        EXPECT_EQ(p.timerOn(), s.timer);
        EXPECT_EQ(p.seekEnabled(), s.seekEnabled);
        EXPECT_EQ(
            p.fake.trace({"open", "close", "getState", "play", "pause", "stop", "restart", "seek"}),
            s.calls);
        EXPECT_EQ(p.fake.state, s.state);
    }
}

// Play after pause resumes and leaves the bar at 40, and stop leaves it there too. Only play after
// stop moves the bar back to 0, and it does so without a seek call.
TEST(Transport, PlayResetsTheSeekBarButResumeDoesNot) {
    Player p;
    p.open();
    p.tick(40);
    p.w.cmdPause_Click();
    p.w.cmdPlay_Click();
    EXPECT_EQ(p.w.hscSeek->value(), 40);
    p.w.cmdStop_Click();
    EXPECT_EQ(p.w.hscSeek->value(), 40); // stop keeps the value
    p.w.cmdPlay_Click();
    EXPECT_EQ(p.w.hscSeek->value(), 0);
    EXPECT_EQ(p.fake.count("seek"), 0);
}

// A row in which one decoder call returns 0. It records the control states expected after the
// action.
struct Failure {
    const char* name;
    std::function<void(Player&)> reach;
    const char* failing;
    std::function<void(Player&)> act;
    bool timer;
    bool seekEnabled;
    bool buttons;
};

// A failed play or resume leaves the timer off. A failed pause or stop leaves the timer on and the
// bar enabled, as if playback went on. Only a failed open disables the Play, Pause and Stop
// buttons.
TEST(Transport, FailedCallsLeaveTheControlsAsReported) {
    const Failure table[] = {
        {"play", nothing, "play", [](Player& p) { p.open(); }, false, false, true},
        {"resume", [](Player& p) { p.open(), p.w.cmdPause_Click(); }, "restart",
         [](Player& p) { p.w.cmdPlay_Click(); }, false, true, true},
        {"pause", [](Player& p) { p.open(); }, "pause", [](Player& p) { p.w.cmdPause_Click(); },
         true, true, true},
        {"stop", [](Player& p) { p.open(); }, "stop", [](Player& p) { p.w.cmdStop_Click(); }, true,
         true, true},
        {"stop from pause", [](Player& p) { p.open(), p.w.cmdPause_Click(); }, "stop",
         [](Player& p) { p.w.cmdStop_Click(); }, true, true, true},
        {"open after a good one", [](Player& p) { p.open(); }, "open",
         [](Player& p) {
             p.w.st.sFileName = "/music/bad.mp3";
             p.w.OpenTrack(false);
         },
         false, false, false},
    };
    for (const Failure& f : table) {
        SCOPED_TRACE(f.name);
        Player p;
        f.reach(p);
        // Only the named call fails; the calls made in reach have already returned success.
        p.fake.script(f.failing, {0});
        f.act(p);
        EXPECT_EQ(p.timerOn(), f.timer);
        EXPECT_EQ(p.seekEnabled(), f.seekEnabled);
        EXPECT_EQ(p.w.cmdPlay->isEnabled(), f.buttons);
        EXPECT_EQ(p.w.cmdPause->isEnabled(), f.buttons);
        EXPECT_EQ(p.w.cmdStop->isEnabled(), f.buttons);
    }
}

// After the refused file the title is drawn in the palette's disabled WindowText colour. A later
// successful open draws it in the ButtonText colour again.
TEST(Transport, FailedOpenClosesThePreviousTrackAndShowsTheFailure) {
    Player p;
    p.open(QStringLiteral("/music/good.mp3"));
    p.fake.result("open", 0);
    p.dialog->answers.push_back(QStringLiteral("/music/bad.mp3"));
    p.w.cmdOpen_Click();
    EXPECT_EQ(p.fake.trace({"close", "open", "play"}), "close open(/music/bad.mp3)");
    EXPECT_EQ(p.w.txtTitle->text(), "(Sorry, I can't play.)");
    EXPECT_EQ(p.w.txtTitle->palette().color(QPalette::Text),
              QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    EXPECT_EQ(p.w.st.sFileName, "/music/bad.mp3");
    // bOpened holds 0 here, so the next open has no track to close.
    EXPECT_EQ(p.w.st.bOpened, 0);

    // No track is open now, so the next open closes nothing.
    p.fake.result("open", 1);
    p.fake.clear();
    p.dialog->answers.push_back(QStringLiteral("/music/good.mp3"));
    p.w.cmdOpen_Click();
    EXPECT_EQ(p.fake.trace({"close", "open", "play"}), "open(/music/good.mp3) play");
    EXPECT_EQ(p.w.txtTitle->palette().color(QPalette::Text),
              QApplication::palette().color(QPalette::ButtonText));
}

// 0x100 has a zero low byte, so a check of only that byte would read it as failure. bOpened keeps
// the raw value, and any non-zero result counts as success.
TEST(Transport, OpenFlagIsKeptRawAndAnyNonZeroCounts) {
    Player p;
    p.fake.result("open", 0x100); // low byte zero: must still count as success
    p.fake.result("play", 0x200);
    p.open();
    EXPECT_EQ(p.w.st.bOpened, 0x100);
    EXPECT_TRUE(p.w.cmdPlay->isEnabled());
    EXPECT_TRUE(p.timerOn());
    EXPECT_TRUE(p.seekEnabled());
}

// Setting bAnalyzer to -1 switches the analyzer on. The hook clears it on the first getSpectrum
// call, so each analyzer run draws exactly one frame. A play or resume runs the analyzer whether
// or not the call succeeds. Play while already playing returns before the analyzer, so it draws no
// frames.
TEST(Transport, AnalyzerRunsAfterEveryPlayOrResumeAttemptButNotWhilePlaying) {
    struct Case {
        const char* name;
        std::function<void(Player&)> reach;
        const char* failing;
        int frames;
    } table[] = {
        {"play", [](Player& p) { p.w.cmdStop_Click(); }, nullptr, 1},
        {"failed play", [](Player& p) { p.w.cmdStop_Click(); }, "play", 1},
        {"resume", [](Player& p) { p.w.cmdPause_Click(); }, nullptr, 1},
        {"failed resume", [](Player& p) { p.w.cmdPause_Click(); }, "restart", 1},
        {"while playing", nothing, nullptr, 0},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        Player p;
        p.open();
        c.reach(p);
        if (c.failing)
            p.fake.script(c.failing, {0});
        // One frame, then the analyzer is switched off, which ends the loop.
        p.fake.beforeCall = [&](const FakeDecoder::Call& call) {
            if (call.name == "getSpectrum")
                p.w.st.bAnalyzer = 0;
        };
        p.w.st.bAnalyzer = -1;
        p.fake.clear();
        p.w.cmdPlay_Click();
        EXPECT_EQ(p.fake.count("getSpectrum"), c.frames);
    }
}

// bRepeat toggles between -1 and 0. The menu item's check mark and the shpRep indicator follow it,
// and the indicator is hidden when the flag is 0.
TEST(Transport, RepeatToggleFlipsFlagMarkAndIndicator) {
    Player p;
    for (int16_t expected : {int16_t(-1), int16_t(0), int16_t(-1)}) {
        p.w.Mn_rep->trigger(); // through the menu item: Qt's own toggle must not win
        EXPECT_EQ(p.w.st.bRepeat, expected);
        EXPECT_EQ(p.w.Mn_rep->isChecked(), expected != 0);
        EXPECT_EQ(p.w.shpRep->isHidden(), expected == 0);
    }
    // Mn_rep_Click toggles the same flag and check mark, and neither way touches the decoder.
    p.w.Mn_rep_Click(); // the R key's way in
    EXPECT_EQ(p.w.st.bRepeat, 0);
    EXPECT_FALSE(p.w.Mn_rep->isChecked());
    EXPECT_TRUE(p.fake.calls.empty());
}

// Each change of the volume bar sends setVolume with the same value for both channels, even before
// any track is opened.
TEST(Transport, VolumeIsSentAsBothChannelsEvenWithNoTrack) {
    Player p;
    struct Case {
        std::function<void(QScrollBar*)> act;
        int value;
    } table[] = {
        {[](QScrollBar* b) { b->setValue(0); }, 0},
        {[](QScrollBar* b) { b->setValue(100); }, 100},
    };
    for (const Case& c : table) {
        p.fake.clear();
        c.act(p.w.hscVolume);
        EXPECT_EQ(p.fake.trace(),
                  "setVolume(" + std::to_string(c.value) + "," + std::to_string(c.value) + ")");
    }
    p.fake.clear();
    p.w.hscVolume->setValue(100); // unchanged value raises nothing
    EXPECT_TRUE(p.fake.calls.empty());
}

} // namespace
