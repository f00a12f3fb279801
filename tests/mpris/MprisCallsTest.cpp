// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A command from the desktop makes the same library calls, and leaves the window the same, as
// the window's own button, bar or key for it.
#include "MprisBus.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <string>

namespace {

// MPRIS positions and offsets are in microseconds, so one second is a million; the seek cases pair
// a Seek of 5 * kSecond with one click on a seek-bar arrow, so the two must make the same library
// calls.
constexpr qlonglong kSecond = 1000000;

// What one run leaves behind: the recorded library calls as text, and a one-line summary of the
// window's controls. Two runs match only if both strings are equal.
struct Outcome {
    std::string calls;
    std::string window;
};

// Each run builds its own fixture, so the window run and the desktop run share no state and start
// from the same setUp.
Outcome run(const std::function<void(MprisFixture&)>& setUp,
            const std::function<void(MprisFixture&)>& act) {
    MprisFixture f;
    f.showWindow();
    setUp(f);
    // Cleared after setUp, so the compared trace holds only what act caused and not the opening of
    // the track.
    f.fake.clear();
    act(f);
    // Synced before the window is read, so the summary shows what act did by the time the test
    // looks.
    f.sync();
    // The seek bar's value and maximum, " off" while it is disabled, the volume, the title box,
    // whether Play is enabled and whether the repeat mark shows: any of these that differs makes
    // the two runs unequal.
    const QString window =
        QStringLiteral("seek %1/%2%3 volume %4 title \"%5\" buttons %6 repeat %7")
            .arg(f.bar("seekBar")->value())
            .arg(f.bar("seekBar")->maximum())
            .arg(f.bar("seekBar")->isEnabled() ? "" : " off")
            .arg(f.bar("volumeBar")->value())
            .arg(f.widget<QLineEdit>("titleBox")->text())
            .arg(f.button("playButton")->isEnabled())
            .arg(f.widget("repeatMark")->isVisible());
    // The clock is read as often as anyone asks; a desktop's seek counts from it.
    return {f.fake.trace({"init", "free", "open", "close", "play", "stop", "pause", "restart",
                          "getState", "seek", "setVolume", "getVolume", "getSpectrum",
                          "setFftWindow", "getVersion"}),
            window.toStdString()};
}

// Clicks the centre of one arrow of the seek bar, as a user steps it once; scrollBarPart gives
// that arrow's rectangle.
void clickArrow(MprisFixture& f, QStyle::SubControl arrow) {
    QScrollBar* bar = f.bar("seekBar");
    QTest::mouseClick(bar, Qt::LeftButton, {}, scrollBarPart(bar, arrow).center());
}

TEST(MprisCalls, EachCommandMakesTheCallsOfTheWindowsOwnControl) {
    QTemporaryDir folder;
    const QString picked = folder.filePath(QStringLiteral("next track.mp3"));
    QFile(picked).open(QIODevice::WriteOnly); // OpenUri takes only a file it can open
    const auto open = [](MprisFixture& f) { f.openTrack(QStringLiteral("/music/a.mp3"), 300); };
    // A 300-second track heard at 100 s, so an arrow click and a bus Seek start from the same
    // place.
    const auto playingAt100 = [&](MprisFixture& f) {
        open(f);
        f.tick(Player::playing, 100);
    };
    const auto paused = [&](MprisFixture& f) {
        open(f);
        f.button("pauseButton")->click();
    };
    const auto stopped = [&](MprisFixture& f) {
        open(f);
        f.button("stopButton")->click();
    };
    const auto nothing = [](MprisFixture&) {};
    const auto click = [](const char* name) {
        return [name](MprisFixture& f) { f.button(name)->click(); };
    };
    // A bus method call that also fails the case unless the reply is an ordinary reply; arguments
    // are empty unless given.
    const auto bus = [](const char* method, QVariantList arguments = {}) {
        return [method, arguments](MprisFixture& f) {
            const QDBusMessage reply = f.call(QLatin1String(method), arguments);
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method;
        };
    };
    struct Case {
        const char* what;
        std::function<void(MprisFixture&)> setUp;
        std::function<void(MprisFixture&)> window;
        std::function<void(MprisFixture&)> desktop;
    };
    // Volume 0.3 over the bus stands for 30 on the 0–100 volume bar, and LoopStatus "Track" stands
    // for the Repeat action; the no-track cases use the window's X and V keys, as there is no
    // enabled button to click.
    const std::vector<Case> cases{
        {"play, stopped", stopped, click("playButton"), bus("Play")},
        {"play, paused", paused, click("playButton"), bus("Play")},
        {"play-pause, paused", paused, click("playButton"), bus("PlayPause")},
        {"pause, playing", open, click("pauseButton"), bus("Pause")},
        {"play-pause, playing", open, click("pauseButton"), bus("PlayPause")},
        {"pause, stopped", stopped, click("pauseButton"), bus("Pause")},
        {"stop, playing", open, click("stopButton"), bus("Stop")},
        {"stop, paused", paused, click("stopButton"), bus("Stop")},
        {"play, no track", nothing, [](MprisFixture& f) { f.press(Qt::Key_X); }, bus("Play")},
        {"stop, no track", nothing, [](MprisFixture& f) { f.press(Qt::Key_V); }, bus("Stop")},
        {"seek forward", playingAt100,
         [](MprisFixture& f) { clickArrow(f, QStyle::SC_ScrollBarAddLine); },
         bus("Seek", {5 * kSecond})},
        {"seek back", playingAt100,
         [](MprisFixture& f) { clickArrow(f, QStyle::SC_ScrollBarSubLine); },
         bus("Seek", {-5 * kSecond})},
        {"volume", open, [](MprisFixture& f) { f.bar("volumeBar")->setValue(30); },
         [](MprisFixture& f) { f.set(kPlayer, "Volume", 0.3); }},
        {"repeat", open, [](MprisFixture& f) { f.action("Repeat(&R)")->trigger(); },
         [](MprisFixture& f) { f.set(kPlayer, "LoopStatus", QStringLiteral("Track")); }},
        {"open a file", open,
         [&](MprisFixture& f) {
             // The fake dialog answers with picked when the open button asks; the desktop side
             // passes the same file as a fully encoded file URL.
             f.dialog->answers.push_back(picked);
             f.button("openButton")->click();
         },
         [&](MprisFixture& f) {
             f.call("OpenUri", {QUrl::fromLocalFile(picked).toString(QUrl::FullyEncoded)});
         }},
    };
    // Both runs of a case start from its setUp; a mismatch names the case through c.what.
    for (const Case& c : cases) {
        const Outcome byWindow = run(c.setUp, c.window);
        const Outcome byDesktop = run(c.setUp, c.desktop);
        EXPECT_EQ(byDesktop.calls, byWindow.calls) << c.what;
        EXPECT_EQ(byDesktop.window, byWindow.window) << c.what;
    }
}

} // namespace
