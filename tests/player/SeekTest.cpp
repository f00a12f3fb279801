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
        {300, 400, 300, 300},         // past the end: at the maximum
        {40000, 35000, 32767, 32767}, // beyond 16 bits
        {70000, 65536 + 10, 32767, 32767},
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
