// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the player tells the desktop: the library's state as its reports and the results of the
// player's own calls give it, jumps of the position, and each track opened.
#include "PlayerFixture.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Step = std::function<void(PlayerFixture&)>;

// Collects the first argument of each recorded emission, as an int, in the order the signal was
// sent.
std::vector<int32_t> valuesOf(const QSignalSpy& spy) {
    std::vector<int32_t> values;
    for (const QList<QVariant>& arguments : spy)
        values.push_back(arguments.value(0).toInt());
    return values;
}

// State numbers as these rows use them: 0 stopped, 1 playing, 2 paused. A library call that
// returns 0 fails: no state is told and the state stays as it was.
TEST(PlayerState, FollowsReportsAndResults) {
    struct Case {
        const char* what;
        Step reach;
        Step act;
        std::vector<int32_t> states; // told during act
        std::vector<int32_t> jumps;
        int32_t state; // afterwards
    };
    // Reaches playing: the fixture's open also plays, then clears the call log.
    const auto open = [](PlayerFixture& p) { p.open(); };
    // Reaches paused by a successful pause after the open.
    const auto paused = [](PlayerFixture& p) {
        p.open();
        p.player.pause();
    };
    // Worked rows: opening while playing tells 0 then 1; a track end with repeat on tells 0, 1 and
    // a jump to 0; a seek to 9999 is clamped to 300, the fixture's default length; a seek while
    // stopped tells nothing.
    const Case cases[] = {
        {"open plays",
         [](PlayerFixture&) {},
         [](PlayerFixture& p) { p.player.openFile(QStringLiteral("/music/a.mp3")); },
         {1},
         {},
         1},
        {"open fails",
         [](PlayerFixture& p) { p.fake.result("open", 0); },
         [](PlayerFixture& p) { p.player.openFile(QStringLiteral("/music/a.mp3")); },
         {},
         {},
         0},
        {"play fails",
         [](PlayerFixture& p) { p.fake.result("play", 0); },
         [](PlayerFixture& p) { p.player.openFile(QStringLiteral("/music/a.mp3")); },
         {},
         {},
         0},
        {"open while playing",
         open,
         [](PlayerFixture& p) { p.player.openFile(QStringLiteral("/music/b.mp3")); },
         {0, 1},
         {},
         1},
        {"pause", open, [](PlayerFixture& p) { p.player.pause(); }, {2}, {}, 2},
        {"pause fails",
         open,
         [](PlayerFixture& p) {
             // The result is set after `reach` so the open and play before it still succeed and
             // only this pause fails.
             p.fake.result("pause", 0);
             p.player.pause();
         },
         {},
         {},
         1},
        {"resume", paused, [](PlayerFixture& p) { p.player.play(); }, {1}, {}, 1},
        {"resume fails",
         paused,
         [](PlayerFixture& p) {
             // Resuming from pause goes through the library's restart call, so that is the call
             // made to fail.
             p.fake.result("restart", 0);
             p.player.play();
         },
         {},
         {},
         2},
        {"stop", open, [](PlayerFixture& p) { p.player.stop(); }, {0}, {}, 0},
        {"stop fails",
         open,
         [](PlayerFixture& p) {
             p.fake.result("stop", 0);
             p.player.stop();
         },
         {},
         {},
         1},
        {"track end",
         open,
         [](PlayerFixture& p) {
             // The next poll sees the library stopped at 300, the track's length.
             p.fake.state = 0;
             p.tick(300);
         },
         {0},
         {},
         0},
        {"track end, repeat on",
         open,
         [](PlayerFixture& p) {
             // Repeat is switched on inside `act`, so the signals counted are those of the end and
             // the replay.
             p.player.toggleRepeat();
             p.fake.state = 0;
             p.tick(300);
         },
         {0, 1},
         {0},
         1},
        {"paused by the library",
         open,
         [](PlayerFixture& p) {
             // The library pauses on its own; the player learns it only from this poll.
             p.fake.state = 2;
             p.tick(40);
         },
         {2},
         {},
         2},
        {"seek while playing", open, [](PlayerFixture& p) { p.player.seekTo(120); }, {}, {120}, 1},
        {"seek past the end", open, [](PlayerFixture& p) { p.player.seekTo(9999); }, {}, {300}, 1},
        {"seek while paused", paused, [](PlayerFixture& p) { p.player.seekTo(7); }, {}, {7}, 2},
        {"no seek while stopped",
         [](PlayerFixture& p) {
             p.open();
             p.player.stop();
         },
         [](PlayerFixture& p) { p.player.seekTo(7); },
         {},
         {},
         0},
    };
    for (const Case& c : cases) {
        PlayerFixture p;
        c.reach(p);
        // The spies are made after `reach`, so only the signals sent during `act` are counted.
        QSignalSpy states(&p.player, &Player::stateChanged);
        QSignalSpy jumps(&p.player, &Player::positionJumped);
        c.act(p);
        EXPECT_EQ(valuesOf(states), c.states) << c.what;
        EXPECT_EQ(valuesOf(jumps), c.jumps) << c.what;
        EXPECT_EQ(p.player.state(), c.state) << c.what;
        // Whenever a jump was told, `position()` must already report the target of the last jump.
        if (!c.jumps.empty()) {
            EXPECT_EQ(p.player.position(), c.jumps.back()) << c.what;
        }
    }
}

TEST(PlayerState, EveryOpenIsANewTrackWhetherItWorkedOrNot) {
    PlayerFixture p;
    QSignalSpy tracks(&p.player, &Player::trackChanged);
    // Opening the same path twice still counts as two new tracks.
    p.player.openFile(QStringLiteral("/music/a.mp3"));
    p.player.openFile(QStringLiteral("/music/a.mp3"));
    // From here on opens fail, yet the failed open of b.mp3 still sends `trackChanged`.
    p.fake.result("open", 0);
    p.player.openFile(QStringLiteral("/music/b.mp3"));
    EXPECT_EQ(tracks.size(), 3);
    // Told once the track's details are in place.
    p.fake.result("open", 1);
    p.fake.openTitle = "Title";
    // Checked inside the handler: by the time `trackChanged` arrives, `fileName()` already names
    // the new file.
    QObject::connect(&p.player, &Player::trackChanged,
                     [&] { EXPECT_EQ(p.player.fileName(), QStringLiteral("/music/c.mp3")); });
    p.player.openFile(QStringLiteral("/music/c.mp3"));
}

} // namespace
