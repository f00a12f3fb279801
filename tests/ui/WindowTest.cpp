// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AnalyzerBox.h"
#include "WindowFixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <semaphore>
#include <string>
#include <unistd.h>

namespace {

// Each row names a control the fixture finds by object name, with its expected geometry in
// central-widget coordinates, enabled state, visibility and tooltip. The transport buttons and the
// seek bar start disabled before any track is open, and the repeat mark starts hidden.
TEST(Window, ControlsStartWhereAndAsLaidOut) {
    WindowFixture f;
    const struct {
        const char* name;
        QRect geometry;
        bool enabled;
        bool visible;
        const char* tooltip;
    } table[] = {
        {"stopButton", {144, 24, 25, 17}, false, true, "Stop"},
        {"openButton", {144, 8, 25, 17}, true, true, "Open File"},
        {"volumeBar", {57, 32, 87, 9}, true, true, ""},
        {"seekBar", {8, 42, 161, 9}, false, true, ""},
        {"pauseButton", {32, 24, 25, 17}, false, true, "Pause"},
        {"playButton", {8, 24, 25, 17}, false, true, "Play"},
        {"titleBox", {8, 8, 137, 18}, true, true, ""},
        {"analyzerBox", {176, 2, 36, 54}, true, true, ""},
        {"repeatMark", {170, 42, 5, 9}, true, false, ""},
        {"topLine", {0, 0, 216, 1}, true, true, ""},
    };
    for (const auto& row : table) {
        // Tags every failure inside the loop with the row's name, so a wrong value points at its
        // control.
        SCOPED_TRACE(row.name);
        QWidget* control = f.widget(row.name);
        // ASSERT ends the test on a missing control, so the checks below never dereference a null
        // pointer.
        ASSERT_NE(control, nullptr);
        // Every control sits directly on the central widget, so all the geometries compare in one
        // coordinate system.
        EXPECT_EQ(control->parentWidget(), f.w->centralWidget());
        EXPECT_EQ(control->geometry(), row.geometry);
        EXPECT_EQ(control->isEnabled(), row.enabled);
        // isHidden rather than isVisible: the window is not shown here, so isVisible would be
        // false for every control, while isHidden reports only the control's own hidden flag.
        EXPECT_EQ(!control->isHidden(), row.visible);
        // An empty tooltip in the table means the control must have none at all.
        EXPECT_EQ(control->toolTip(), QString::fromUtf8(row.tooltip));
    }
    for (const char* name : {"playButton", "pauseButton", "stopButton", "openButton"}) {
        EXPECT_FALSE(f.button(name)->icon().isNull());
        // The four push buttons must each carry a real icon drawn at 16 by 16 pixels.
        EXPECT_EQ(f.button(name)->iconSize(), QSize(16, 16));
    }
    auto* title = f.widget<QLineEdit>("titleBox");
    EXPECT_EQ(title->text(), "Welcome to zemplay");
    EXPECT_TRUE(title->isReadOnly());
    EXPECT_FALSE(title->hasFrame());
    // Volume starts at its maximum of 100; the seek bar moves 5 units per arrow step and 30 per
    // page.
    EXPECT_EQ(f.bar("volumeBar")->value(), 100);
    EXPECT_EQ(f.bar("volumeBar")->maximum(), 100);
    EXPECT_EQ(f.bar("seekBar")->singleStep(), 5);
    EXPECT_EQ(f.bar("seekBar")->pageStep(), 30);
}

TEST(Window, ColoursComeFromThePaletteAndTheTitleTurnsGreyOnFailure) {
    WindowFixture f;
    auto* title = f.widget<QLineEdit>("titleBox");
    const QPalette& palette = f.w->palette();
    // The title box takes the window's button colours for its base and text, not the usual
    // edit-field colours.
    EXPECT_EQ(title->palette().color(QPalette::Base), palette.color(QPalette::Button));
    EXPECT_EQ(title->palette().color(QPalette::Text), palette.color(QPalette::ButtonText));

    // With the fake's open result set to 0 the open fails, and the title turns to the
    // application's disabled window-text colour.
    f.fake.result("open", 0);
    f.openTrack(QStringLiteral("/music/bad.mp3"));
    EXPECT_EQ(title->text(), "(Sorry, I can't play.)");
    EXPECT_EQ(title->palette().color(QPalette::Text),
              QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    // A later successful open brings back the button-text colour, so the grey does not outlast the
    // failure.
    f.fake.result("open", 1);
    f.fake.openTitle = "Song";
    f.openTrack();
    EXPECT_EQ(title->text(), "Song");
    EXPECT_EQ(title->palette().color(QPalette::Text),
              QApplication::palette().color(QPalette::ButtonText));

    f.showWindow();
    const QImage shot = f.w->centralWidget()->grab().toImage();
    // Pixel (100, 0) falls inside topLine's one-pixel row at the top of the central widget, so
    // this checks that line's colour against the palette's Light.
    EXPECT_EQ(shot.pixelColor(100, 0), palette.color(QPalette::Light));
}

// What the program writes to stderr while `run` runs.
template <class Run> std::string stderrOf(Run run) {
    // Flushing first keeps output already buffered from landing in the capture.
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    // dup keeps the real stderr for restoring; dup2 then points descriptor 2 at the temporary file
    // while run runs.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);
    run();
    // Flush again before restoring, so everything run wrote through stdio reaches the file and not
    // the terminal.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string text;
    // The writes went through the shared descriptor and left its offset at the end, so reading
    // starts from a rewind.
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;)
        text += char(c);
    // Closing the tmpfile also removes it.
    std::fclose(capture);
    return text;
}

// The title line keeps its one failure text whatever the reason; the reason is its tooltip and
// a line on stderr, and goes with the next track that opens.
TEST(Window, ARefusalSaysWhyInTheTitlesTooltipAndOnStderr) {
    // Each row pairs a reason the fake decoder reports with the exact line expected on stderr.
    const struct {
        std::string reason;
        std::string said;
    } table[] = {
        {"not a sound file: a JPEG image",
         "zemplay: cannot open /music/bad.mp3: not a sound file: a JPEG image\n"},
        {"damaged FLAC file", "zemplay: cannot open /music/bad.mp3: damaged FLAC file\n"},
        {"no such file", "zemplay: cannot open /music/bad.mp3: no such file\n"},
        {"unplayable format: 900000 Hz, 2 channels",
         "zemplay: cannot open /music/bad.mp3: unplayable format: 900000 Hz, 2 channels\n"},
        // From a library too old to say.
        {"", "zemplay: cannot open /music/bad.mp3\n"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.reason);
        // A fresh fixture per row, so a tooltip or failure left by one row cannot leak into the
        // next.
        WindowFixture f;
        auto* title = f.widget<QLineEdit>("titleBox");
        f.fake.result("open", 0);
        f.fake.openFailure = row.reason;
        const std::string said = stderrOf([&] { f.openTrack(QStringLiteral("/music/bad.mp3")); });
        EXPECT_EQ(title->text(), "(Sorry, I can't play.)");
        EXPECT_EQ(title->toolTip().toStdString(), row.reason);
        // The stderr line is the program name, the path and, when there is a reason, a colon and
        // the reason; the empty-reason row checks the form without the colon.
        EXPECT_EQ(said, row.said);

        // A successful open writes nothing to stderr and empties the tooltip, so the reason goes
        // with its track.
        f.fake.result("open", 1);
        f.fake.openFailure.clear();
        f.fake.openTitle = "Song";
        EXPECT_EQ(stderrOf([&] { f.openTrack(); }), "");
        EXPECT_EQ(title->text(), "Song");
        EXPECT_EQ(title->toolTip(), "");
    }
}

TEST(Window, FixedSizeCaptionIconAndNoMaximise) {
    WindowFixture f;
    MainWindow& w = *f.w;
    EXPECT_EQ(w.windowTitle(), "zemplay ver0.06");
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());

    f.showWindow();
    // Once shown, the client area sits just below the menu bar at 176 by 56; topLine and the
    // analyzer box reach to 216, so with the analyzer off part of them lies outside it.
    EXPECT_EQ(w.centralWidget()->geometry(), QRect(0, w.menuBar()->height(), 176, 56));
    EXPECT_EQ(w.height(), w.menuBar()->height() + 56);
}

// The analyzer widens the client area to show its box and the whole top line, and back.
TEST(Window, AnalyzerWidensTheClientArea) {
    WindowFixture f;
    f.showWindow();
    MainWindow& w = *f.w;
    const int height = w.height();
    // Actions are looked up by their menu text, mnemonic marker included.
    QAction* analyzer = f.action(QStringLiteral("Analyzer(&Z)"));

    analyzer->trigger();
    // Gives pending events a turn so the widened geometry is in place before it is read.
    QApplication::processEvents();
    EXPECT_TRUE(analyzer->isChecked());
    EXPECT_EQ(w.centralWidget()->geometry(), QRect(0, w.menuBar()->height(), 216, 56));
    EXPECT_TRUE(w.centralWidget()->rect().contains(f.widget("analyzerBox")->geometry()));
    EXPECT_EQ(f.widget("topLine")->width(), w.centralWidget()->width());
    // Only the width changes; the height stays what it was before the toggle.
    EXPECT_EQ(w.height(), height);

    analyzer->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(analyzer->isChecked());
    EXPECT_EQ(w.centralWidget()->width(), 176);
    // Turned off, the box is left at x equal to the client width, just beyond the visible area,
    // rather than hidden.
    EXPECT_EQ(f.widget("analyzerBox")->x(), w.centralWidget()->width());
    EXPECT_EQ(w.height(), height);
}

TEST(Window, RepeatItemAndMarkShowTheState) {
    WindowFixture f;
    QAction* repeat = f.action(QStringLiteral("Repeat(&R)"));
    for (bool on : {true, false, true}) {
        repeat->trigger(); // Qt's own toggle of the item must agree with the player's
        EXPECT_EQ(f.player().repeat(), on);
        EXPECT_EQ(repeat->isChecked(), on);
        EXPECT_EQ(f.widget("repeatMark")->isHidden(), !on);
    }
    f.player().toggleRepeat(); // the R key's way in
    EXPECT_FALSE(repeat->isChecked());
    EXPECT_TRUE(f.widget("repeatMark")->isHidden());
    // Repeat lives in the player alone: toggling it either way makes no decoder calls.
    EXPECT_TRUE(f.fake.calls.empty());
}

TEST(Window, MenuBarHoldsTheMenuAndTheVersionCommand) {
    WindowFixture f;
    const QList<QAction*> bar = f.w->menuBar()->actions();
    // Exactly two entries: a submenu and a plain command that has no menu of its own.
    ASSERT_EQ(bar.size(), 2);
    EXPECT_EQ(bar[0]->text(), "Menu(&M)");
    ASSERT_NE(bar[0]->menu(), nullptr);
    EXPECT_EQ(bar[1]->text(), "Version(&A)");
    EXPECT_EQ(bar[1]->menu(), nullptr);

    const QList<QAction*> items = bar[0]->menu()->actions();
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[0]->text(), "Repeat(&R)");
    EXPECT_EQ(items[1]->text(), "Loudness(&L)");
    EXPECT_EQ(items[2]->text(), "Analyzer(&Z)");
    EXPECT_EQ(items[3]->text(), "Tracks(&T)");
    EXPECT_TRUE(items[4]->isSeparator());
    EXPECT_EQ(items[5]->text(), "Next(&N)");
    EXPECT_EQ(items[6]->text(), "Previous(&P)");
    EXPECT_TRUE(items[7]->isSeparator());
    EXPECT_EQ(items[8]->text(), "Quit(&Q)");
    // Next and Previous are plain commands; the four settings above them are checkable and start
    // unchecked.
    for (int i : {5, 6})
        EXPECT_FALSE(items[i]->isCheckable());
    for (int i : {0, 1, 2, 3}) {
        EXPECT_TRUE(items[i]->isCheckable());
        EXPECT_FALSE(items[i]->isChecked());
    }
}

TEST(Window, TransportButtonsAreUsableWhileATrackIsOpen) {
    WindowFixture f;
    f.openTrack();
    for (const char* name : {"playButton", "pauseButton", "stopButton"})
        EXPECT_TRUE(f.button(name)->isEnabled()) << name;
    EXPECT_TRUE(f.bar("seekBar")->isEnabled());

    f.button("pauseButton")->click();
    f.button("playButton")->click();
    f.button("stopButton")->click();
    // trace keeps only the listed call names, in order; Play pressed while paused appears as
    // restart, and no play call appears at all.
    EXPECT_EQ(f.fake.trace({"play", "pause", "restart", "stop"}), "pause restart stop");
    EXPECT_FALSE(f.bar("seekBar")->isEnabled());

    // A failed open afterwards disables the transport buttons again.
    f.fake.result("open", 0);
    f.openTrack();
    for (const char* name : {"playButton", "pauseButton", "stopButton"})
        EXPECT_FALSE(f.button(name)->isEnabled()) << name;
}

TEST(Window, TabOrderFollowsTheLayout) {
    WindowFixture f;
    const QList<QWidget*> expected = {f.widget("playButton"), f.widget("pauseButton"),
                                      f.widget("stopButton"), f.widget("openButton"),
                                      f.widget("titleBox"),   f.widget("volumeBar"),
                                      f.widget("seekBar")};
    QList<QWidget*> chain;
    // Walks the whole focus chain once, from Play round to Play, keeping only the listed widgets:
    // other widgets in the chain don't upset the comparison, but a wrong order does.
    QWidget* at = expected.first();
    do {
        if (expected.contains(at))
            chain.append(at);
        at = at->nextInFocusChain();
    } while (at != expected.first());
    EXPECT_EQ(chain, expected);

    // Tab visits only what can take the focus: the disabled buttons and seek bar are passed.
    ASSERT_TRUE(f.w->start(QString()));
    f.showWindow();
    // QApplication::focusWidget reports focus within the active window, so the window is made
    // active before the key clicks.
    QApplication::setActiveWindow(f.w.get());
    ASSERT_EQ(QApplication::focusWidget(), f.widget("openButton"));
    // The third Tab wraps round the chain past disabled Play, Pause and Stop back to Open.
    for (const char* next : {"titleBox", "volumeBar", "openButton"}) {
        QTest::keyClick(f.w->windowHandle(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), f.widget(next));
    }
}

TEST(Window, FocusStartsOnOpenOrOnPlayAfterACommandLineFile) {
    const struct {
        QString line;
        int32_t opens;
        const char* focused;
    } table[] = {
        {QString(), 1, "openButton"},
        {QStringLiteral("/music/a.mp3"), 1, "playButton"},
        {QStringLiteral("/music/broken.mp3"), 0, "openButton"},
    };
    // An empty line opens nothing and leaves the focus on Open; a file that opens moves it to
    // Play; a file whose open returns 0 leaves it on Open.
    for (const auto& row : table) {
        SCOPED_TRACE(row.line.toStdString());
        WindowFixture f;
        f.fake.result("open", row.opens);
        ASSERT_TRUE(f.w->start(row.line));
        EXPECT_EQ(f.w->focusWidget(), f.widget(row.focused));
    }
}

// The program's window calls the library from the player's thread: while the file named on the
// command line is still being opened, the window is there and answers, and the focus moves to
// Play once the track is open.
TEST(Window, OverTheLibrarysThreadItAnswersWhileAnOpenWaits) {
    // The semaphore holds the fake's open call on the player's thread, for at most 3 seconds,
    // while the window is checked.
    std::binary_semaphore going{0};
    FakeDecoder library;
    library.openTitle = "Song";
    library.beforeCall = [&going](const FakeDecoder::Call& call) {
        if (call.name == "open")
            (void)going.try_acquire_for(std::chrono::seconds(3));
    };
    WindowFixture f(&library, Player::CallsOn::OwnThread);
    ASSERT_TRUE(f.w->start(QStringLiteral("/music/a.mp3")));
    f.showWindow();
    // start has returned while the open is still held: the title still shows the welcome text and
    // Play stays disabled.
    EXPECT_EQ(f.widget<QLineEdit>("titleBox")->text(), QStringLiteral("Welcome to zemplay"));
    EXPECT_EQ(f.w->focusWidget(), f.widget("openButton"));
    EXPECT_FALSE(f.button("playButton")->isEnabled());
    going.release();
    // qWaitFor runs the event loop, so the open's result can reach the window and enable Play.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.button("playButton")->isEnabled(); }, 5000));
    EXPECT_EQ(f.widget<QLineEdit>("titleBox")->text(), QStringLiteral("Song"));
    EXPECT_EQ(f.w->focusWidget(), f.widget("playButton"));
    f.w->close();
    // The command-line file is played once open, and closing the window closes and frees it, in
    // that order.
    EXPECT_EQ(library.trace({"open", "play", "close", "free"}),
              "open(/music/a.mp3) play close free");
}

// A library call that never returns (a read on a stalled network mount) does not keep the
// window: it closes at once, and the calls waiting behind the stuck one are dropped.
TEST(Window, ClosesWhileALibraryCallNeverReturns) {
    std::binary_semaphore going{0};
    std::atomic<bool> stuck = false;
    FakeDecoder library;
    library.openLength = 300;
    // Only seek blocks: it raises stuck, then waits up to 30 seconds, far longer than close is
    // given to finish.
    library.beforeCall = [&](const FakeDecoder::Call& call) {
        if (call.name != "seek")
            return;
        stuck = true;
        (void)going.try_acquire_for(std::chrono::seconds(30));
    };
    // A unique_ptr lets the fixture be destroyed at a chosen point, after the stuck call has been
    // let go.
    auto f = std::make_unique<WindowFixture>(&library, Player::CallsOn::OwnThread);
    ASSERT_TRUE(f->w->start(QStringLiteral("/music/a.mp3")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->button("playButton")->isEnabled(); }, 10000));
    // The seek is the call that sticks; the stop queued behind it is one of the calls that must be
    // dropped.
    f->w->player().seekToSecond(2);
    f->w->player().stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stuck.load(); }, 10000));

    // The spy exists before close, so a finished emitted at once is still counted.
    QSignalSpy finished(f->w.get(), &MainWindow::finished);
    QElapsedTimer closing;
    closing.start();
    f->w->close();
    // finished arrives while the seek is still blocked, so close does not wait for the library.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 10000));
    std::printf("closed in %lld ms with a library call stuck\n",
                static_cast<long long>(closing.elapsed()));

    going.release();
    f.reset(); // the stuck call returns; only the last calls follow it
    const std::string calls = library.trace({"seek", "stop", "close", "free"});
    // The dropped stop is missing from the trace, while close and free are still made after the
    // seek returns.
    EXPECT_EQ(calls, "seek(2) close free");
}

// A classic scroll bar's thumb: small and the same size whatever the track's length.
TEST(Window, SeekThumbHasASmallFixedSize) {
    WindowFixture f;
    f.showWindow();
    QScrollBar* seek = f.bar("seekBar");
    // The groove's width is the yardstick for what counts as small.
    const int groove = scrollBarPart(seek, QStyle::SC_ScrollBarGroove).width();
    std::vector<int> widths;
    // Lengths of 4, 300 and 30000 seconds: a thumb sized to the track would change across them.
    for (int32_t length : {4, 300, 30000}) {
        f.openTrack(QStringLiteral("/music/a.mp3"), length);
        widths.push_back(scrollBarPart(seek, QStyle::SC_ScrollBarSlider).width());
    }
    EXPECT_EQ(widths, std::vector<int>(3, widths.front()));
    // The thumb takes at most a quarter of the groove.
    EXPECT_LE(widths.front() * 4, groove);
}

} // namespace
