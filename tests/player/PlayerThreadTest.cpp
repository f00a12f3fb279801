// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The player with its library calls on a thread of its own, over a fake library that can be
// held up inside a call: the commands return at once, the library sees them in the user's order,
// and what the player shows in the end is what it shows when every call returns at once.
#include "FakeDecoder.h"
#include "HeadStart.h"
#include "HeadStartDecoder.h"
#include "Player.h"
#include "StartDefaults.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Every signal the player sends about the library's results, in order, as text. The volume is
// the user's own and shown at once, so it is not among them.
struct SignalLog {
    std::vector<std::string> lines;

    void add(const std::string& line) { lines.push_back(line); }

    explicit SignalLog(Player& player) {
        auto text = [](const QString& s) { return s.toStdString(); };
        QObject::connect(&player, &Player::titleChanged, [=, this](const QString& t, bool f) {
            add("title " + text(t) + (f ? " failure" : ""));
        });
        QObject::connect(&player, &Player::transportEnabledChanged,
                         [this](bool on) { add("transport " + std::to_string(on)); });
        QObject::connect(&player, &Player::seekBarChanged, [this](int v, int m, bool e) {
            add("bar " + std::to_string(v) + "/" + std::to_string(m) + " " + std::to_string(e));
        });
        QObject::connect(&player, &Player::stateChanged,
                         [this](int32_t s) { add("state " + std::to_string(s)); });
        QObject::connect(&player, &Player::positionJumped,
                         [this](int32_t p) { add("jumped " + std::to_string(p)); });
        QObject::connect(&player, &Player::trackChanged, [this] { add("track"); });
        QObject::connect(&player, &Player::playFailed, [this] { add("play failed"); });
    }
};

// A fake library whose named call waits until the test lets it go on (at most ten seconds, so
// a player that waits for it on the test's thread fails instead of hanging).
// The fake's record is read once the library's thread has ended or every result is in.
struct HeldLibrary {
    FakeDecoder fake;
    std::counting_semaphore<64> going{0};
    std::atomic<bool> everHeld = false;
    std::atomic<int> timesHeld = 0;
    std::atomic<bool> letGoInTime = true;

    HeldLibrary() {
        fake.beforeCall = [this](const FakeDecoder::Call& call) {
            if (call.name != held())
                return;
            everHeld = true;
            ++timesHeld;
            if (!going.try_acquire_for(10s))
                letGoInTime = false;
        };
    }
    // Set while the library's thread may be calling.
    void hold(const std::string& call) {
        const std::lock_guard lock(mutex_);
        heldCall_ = call;
    }
    void letGo(int calls = 1) { going.release(calls); }

  private:
    std::string held() {
        const std::lock_guard lock(mutex_);
        return heldCall_;
    }
    std::mutex mutex_;
    std::string heldCall_;
};

struct Shown {
    QString title;
    bool trackOpen;
    int32_t state;
    int32_t position;
    int seekValue;
    bool seekEnabled;
    bool polling;
    int volume;

    static Shown of(const Player& p) {
        return {p.title(),     p.trackOpen(),   p.state(),   p.position(),
                p.seekValue(), p.seekEnabled(), p.polling(), p.volume()};
    }
    bool operator==(const Shown&) const = default;
};

using Commands = std::function<void(Player&, FakeDecoder&)>;

struct Outcome {
    std::string calls;
    std::vector<std::string> signalsSent;
    Shown shown;
};

// The same commands on a player whose calls return at once.
Outcome runInline(bool openFirst, const Commands& commands) {
    FakeDecoder fake;
    Player player(fake);
    player.startLibrary();
    if (openFirst)
        player.openFile("/music/a.mp3");
    SignalLog log(player);
    fake.clear();
    commands(player, fake);
    player.closeLibrary();
    return {fake.trace({"open", "close", "play", "pause", "stop", "restart", "seek", "setVolume",
                        "setPlaybackOptions", "getState"}),
            log.lines, Shown::of(player)};
}

TEST(PlayerThread, CommandsQueuedBehindASlowCallEndAsIfEachCallReturnedAtOnce) {
    const struct {
        const char* name;
        bool openFirst; // and shown before the commands
        std::string heldCall;
        Commands commands;
    } table[] = {
        {"open, then another", false, "open",
         [](Player& p, FakeDecoder&) {
             p.openFile("/music/a.mp3");
             p.openFile("/music/b.mp3");
         }},
        {"pause, resume, stop", false, "open",
         [](Player& p, FakeDecoder&) {
             p.openFile("/music/a.mp3");
             p.pause();
             p.play();
             p.stop();
         }},
        {"seeks and the volume", true, "seek",
         [](Player& p, FakeDecoder&) {
             p.seekToSecond(30);
             p.setVolume(40);
             p.seekTo(90);
             p.poll();
         }},
        {"repeat, stop, play again", false, "open",
         [](Player& p, FakeDecoder&) {
             p.openFile("/music/a.mp3");
             p.toggleRepeat();
             p.stop();
             p.play();
         }},
        {"a new track while the first is paused", true, "pause",
         [](Player& p, FakeDecoder&) {
             p.pause();
             p.openFile("/music/b.mp3");
             p.play();
         }},
        {"play-pause twice", true, "pause",
         [](Player& p, FakeDecoder&) {
             p.playOrPause();
             p.playOrPause();
         }},
        {"an open that fails, then play", false, "open",
         [](Player& p, FakeDecoder& fake) {
             fake.script("open", {1, 0});
             p.openFile("/music/a.mp3");
             p.openFile("/music/gone.mp3");
             p.play();
         }},
        {"the sound output refuses", false, "open",
         [](Player& p, FakeDecoder& fake) {
             fake.result("play", 0);
             p.openFile("/music/a.mp3");
             p.play();
         }},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const Outcome expected = runInline(row.openFirst, row.commands);

        HeldLibrary library;
        Player player(library.fake, Player::CallsOn::OwnThread);
        player.startLibrary();
        if (row.openFirst) {
            player.openFile("/music/a.mp3");
            ASSERT_TRUE(QTest::qWaitFor([&] { return player.polling(); }, 5000));
        }
        library.fake.clear();
        const Shown before = Shown::of(player);
        SignalLog log(player);
        library.hold(row.heldCall);
        row.commands(player, library.fake);
        // Nothing has come back yet: the first call still waits inside the library.
        QTest::qWait(20);
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(player.title(), before.title);
        library.letGo(8);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Shown::of(player) == expected.shown; }, 5000));
        // Late results would still change what is shown.
        QTest::qWait(50);
        EXPECT_TRUE(library.everHeld);
        EXPECT_TRUE(library.letGoInTime);
        EXPECT_TRUE(Shown::of(player) == expected.shown);
        player.closeLibrary();
        EXPECT_EQ(library.fake.trace({"open", "close", "play", "pause", "stop", "restart", "seek",
                                      "setVolume", "setPlaybackOptions", "getState"}),
                  expected.calls);
        EXPECT_EQ(log.lines, expected.signalsSent);
    }
}

// A poll that fires after Stop was pressed but before its result came: the poll was no longer
// meant to run, so even with repeat on it does not start the track again.
TEST(PlayerThread, APollQueuedBehindStopDoesNotPlayAgain) {
    HeldLibrary library;
    Player player(library.fake, Player::CallsOn::OwnThread);
    player.startLibrary();
    player.toggleRepeat();
    player.openFile("/music/a.mp3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.polling(); }, 5000));
    // The record is read only once the library's thread has ended: a reading of the clock may
    // still be running on it now.
    library.hold("stop");
    player.stop();
    player.poll();
    EXPECT_TRUE(player.polling());
    library.letGo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.polling(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(player.state(), Player::stopped);
    EXPECT_FALSE(player.seekEnabled());
    player.closeLibrary();
    EXPECT_EQ(library.fake.trace({"play", "stop", "restart"}), "play stop");
}

// Asked while the library is held up, the position comes from the last reading and the clock;
// a seek's result moves it at once, and the desktop hears of the jump with the new position.
TEST(PlayerThread, PositionAnswersAtOnceAndFollowsSeeks) {
    HeldLibrary library;
    library.fake.openLength = 300;
    Player player(library.fake, Player::CallsOn::OwnThread);
    player.startLibrary();
    std::vector<qint64> heardAtJumps;
    QObject::connect(&player, &Player::positionJumped,
                     [&] { heardAtJumps.push_back(player.heardMicroseconds()); });
    player.openFile("/music/a.mp3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.trackOpen(); }, 5000));

    player.seekToSecond(120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heardAtJumps.empty(); }, 5000));
    EXPECT_GE(heardAtJumps.front(), 120000000);
    EXPECT_LT(heardAtJumps.front(), 130000000);

    // The library is busy with a call that does not return: the position still answers.
    library.hold("getState");
    player.pause();
    const qint64 heard = player.heardMicroseconds();
    EXPECT_GE(heard, 120000000);
    EXPECT_LT(heard, 130000000);
    library.letGo(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.state() == Player::paused; }, 5000));
    // Paused, it stands still.
    const qint64 pausedAt = player.heardMicroseconds();
    EXPECT_GE(pausedAt, 120000000);
    EXPECT_LT(pausedAt, 130000000);
    QTest::qWait(300);
    EXPECT_LT(player.heardMicroseconds(), pausedAt + 200000);
    library.letGo(8);
}

// The dancer asks for the spectrum every frame; while the library is busy its requests do not
// pile up, and it dances on with the last spectrum read.
TEST(PlayerThread, SpectrumRequestsDoNotPileUp) {
    HeldLibrary library;
    library.fake.specA[0] = 7;
    Player player(library.fake, Player::CallsOn::OwnThread);
    player.startLibrary();
    library.hold("getSpectrum");
    std::array<int32_t, VBMP3_SPECTRUM_VALUES> left{};
    std::array<int32_t, VBMP3_SPECTRUM_VALUES> right{};
    for (int frame = 0; frame < 3; ++frame) {
        player.readSpectrum(left.data(), right.data());
        EXPECT_EQ(left[0], 0);
    }
    library.letGo();
    // Once the first answer is in, the next frame shows it and asks again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            player.readSpectrum(left.data(), right.data());
            return left[0] == 7;
        },
        10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return library.timesHeld.load() == 2; }, 10000));
    library.letGo();
    player.closeLibrary();
    EXPECT_EQ(library.fake.count("getSpectrum"), 2);
}

// Closing drops the commands still waiting and makes close and free the last calls, as soon as
// the call running now returns; one that does not return within the limit is left behind, and
// nothing comes back afterwards.
TEST(PlayerThread, ClosingDropsWaitingCallsAndEndsWithCloseAndFree) {
    HeldLibrary library;
    auto player = std::make_unique<Player>(library.fake, Player::CallsOn::OwnThread);
    player->startLibrary();
    library.hold("open");
    player->openFile("/music/a.mp3");
    player->seekToSecond(3);
    player->setVolume(10);
    player->play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return library.everHeld.load(); }, 10000));
    EXPECT_FALSE(player->closeLibrary());
    library.letGo();
    player.reset(); // waits for the open, then the last calls
    EXPECT_EQ(library.fake.trace({"open", "play", "seek", "setVolume", "close", "free"}),
              "open(/music/a.mp3) play close free");

    // Nothing holds it: the last calls are made at once, and no result is applied after.
    HeldLibrary quick;
    Player player2(quick.fake, Player::CallsOn::OwnThread);
    player2.startLibrary();
    player2.openFile("/music/a.mp3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return player2.trackOpen(); }, 10000));
    QSignalSpy changed(&player2, &Player::trackChanged);
    player2.openFile("/music/b.mp3");
    EXPECT_TRUE(player2.closeLibrary());
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(quick.fake.calls.back().name, "free");
}

// Destroyed with calls queued: they run, and their results, sent to a player that is gone, are
// dropped.
TEST(PlayerThread, APlayerDestroyedWithCallsQueuedAppliesNothing) {
    HeldLibrary other;
    auto gone = std::make_unique<Player>(other.fake, Player::CallsOn::OwnThread);
    gone->startLibrary();
    other.hold("open");
    gone->openFile("/music/a.mp3");
    gone->seekToSecond(3);
    other.letGo();
    gone.reset();
    QCoreApplication::processEvents(); // a result delivered now would reach a destroyed player
    EXPECT_EQ(other.fake.trace({"open", "play"}), "open(/music/a.mp3) play");
}

// The launcher's calls made ahead are taken by the player's own thread: the library is called
// once for each, and nothing is undone.
TEST(PlayerThread, TheHeadStartIsTakenFromTheLibrarysThread) {
    FakeDecoder library;
    library.openTitle = "Song";
    HeadStartDecoder decoder(library);
    startAhead(decoder, "/music/a.mp3", kLibraryStart, kVolumeMaximum);
    const std::string ahead = library.trace();
    Player player(decoder, Player::CallsOn::OwnThread);
    ASSERT_TRUE(player.startLibrary());
    player.openFile("/music/a.mp3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.polling(); }, 5000));
    EXPECT_EQ(player.title(), QStringLiteral("Song"));
    EXPECT_EQ(decoder.waiting(), 0u);
    player.closeLibrary();
    EXPECT_EQ(library.trace(), ahead + " getTiming close free");
}

} // namespace
