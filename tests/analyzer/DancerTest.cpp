// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dancer.h"
#include "AnalyzerBox.h"
#include "PaintCounter.h"
#include "WindowFixture.h"

#include <QPainter>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A shown window over a fake library whose spectrum puts the dancer in view: a jump to about
// y = 20 in pose 7, no shake.
struct Analyzer : WindowFixture {
    // Height bin 40 at 576 lifts y to 50 − (576 − 96) / 16 = 20; bin 152 at 144 gives pose (144 −
    // 60) / 12 = 7. Bin 0 stays zero, so there is no shake.
    Analyzer() {
        fake.specA[40] = 576;
        fake.specB[152] = 144;
        showWindow();
        // Waits so that the window's geometry and first paints are done before a test measures
        // anything.
        settle();
    }

    // Lets the window system catch up (geometry, paints).
    static void settle() { QTest::qWait(30); }

    Dancer& dancer() { return w->dancer(); }
    AnalyzerBox* box() { return widget<AnalyzerBox>("analyzerBox"); }
    // A frame is counted as one getSpectrum call in the fake's log, so clearing the log restarts
    // the count.
    int frames() const { return fake.count("getSpectrum"); }
    QAction* toggle() { return action(QStringLiteral("Analyzer(&Z)")); }

    // Opens and plays a track through the Open button, keeping every frame in the log.
    void play(const QString& path = QStringLiteral("/music/a.mp3")) {
        // The length is set and the path queued before the click, because clicking runs the open
        // dialog and the play at once.
        fake.openLength = 300;
        dialog->answers.push_back(path);
        button("openButton")->click();
    }

    // The frame count once it has stood still for a while.
    int framesWhenStill() {
        // Starts at −1 so that at least one wait happens. It returns only after a wait of three
        // frame intervals adds no frame.
        int before = -1;
        while (before != frames()) {
            before = frames();
            QTest::qWait(3 * Dancer::frameIntervalMs);
        }
        return before;
    }

    // The box as it should look: black with the dancer drawn where it stands.
    QImage expectedCanvas() {
        // Draws with Source composition, so see-through sprite pixels replace the black instead of
        // blending, as AnalyzerBox::copyTile does.
        QImage image(AnalyzerBox::kCanvasWidth, AnalyzerBox::kCanvasHeight, QImage::Format_RGB32);
        image.fill(Qt::black);
        const TileCopy tile = dancerTile(dancer().state());
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawPixmap(QPoint(tile.targetX, tile.targetY), dancer().spriteSheet(),
                           QRect(tile.sourceX, tile.sourceY, kTileSize, kTileSize));
        return image;
    }
};

// With the analyzer on, the window must be 216 wide; with it off, 176. Only a playing track may
// produce frames.
TEST(Dancer, SwitchedOnItWidensTheWindowAndDancesOnlyWhilePlaying) {
    // 0 stops the opened track, 2 pauses it, and 1 leaves it as openTrack left it, which is the
    // only case expected to draw frames.
    for (int32_t state : {0, 1, 2}) {
        SCOPED_TRACE(state);
        Analyzer a;
        a.openTrack();
        if (state == 0)
            a.player().stop();
        if (state == 2)
            a.player().pause();
        a.toggle()->trigger();
        Analyzer::settle();
        EXPECT_EQ(a.w->width(), 216);
        if (state == 1) {
            QTRY_VERIFY(a.frames() > 5);
        } else {
            QTest::qWait(5 * Dancer::frameIntervalMs);
            EXPECT_EQ(a.frames(), 0);
        }
        a.toggle()->trigger();
        // A frame may still be in flight after the toggle, so the count is read once it stops
        // changing.
        const int frames = a.framesWhenStill();
        QTest::qWait(5 * Dancer::frameIntervalMs);
        EXPECT_EQ(a.frames(), frames);
        EXPECT_EQ(a.w->width(), 176);
        EXPECT_FALSE(a.dancer().running());
    }
}

TEST(Dancer, FailedPlayShowsOneFrame) {
    Analyzer a;
    a.toggle()->trigger();
    // With play answering 0, the player must not start polling, yet the dancer still draws one
    // frame.
    a.fake.result("play", 0);
    a.play();
    EXPECT_FALSE(a.player().polling());
    EXPECT_EQ(a.framesWhenStill(), 1);
    EXPECT_EQ(a.box()->canvas(), a.expectedCanvas());
}

// Each way of ending must stop the run and leave the dancer drawn at its last state, not erased or
// reset.
TEST(Dancer, PauseStopTrackEndAndSwitchingOffLeaveItDrawnWhereItStood) {
    const std::vector<std::pair<const char*, std::function<void(Analyzer&)>>> rows = {
        {"pause", [](Analyzer& a) { a.player().pause(); }},
        {"stop", [](Analyzer& a) { a.player().stop(); }},
        {"track end",
         [](Analyzer& a) {
             // The fake reports state 0 and a poll is forced, so the player sees the end of the
             // track at once.
             a.fake.state = 0;
             a.player().poll();
         }},
        {"switched off", [](Analyzer& a) { a.toggle()->trigger(); }},
    };
    for (const auto& [name, end] : rows) {
        SCOPED_TRACE(name);
        Analyzer a;
        a.toggle()->trigger();
        a.openTrack();
        QTRY_VERIFY(a.frames() >= 4);
        end(a);
        a.framesWhenStill();
        EXPECT_FALSE(a.dancer().running());
        EXPECT_GE(a.dancer().state().pose, 6); // a steady top pose alternates 7 and 6
        EXPECT_GE(a.dancer().state().y, 20);
        EXPECT_LE(a.dancer().state().y, 21);
        EXPECT_EQ(a.box()->canvas(), a.expectedCanvas());
    }
}

// Each start must draw its first frame before the call returns, so the count is exactly 1 straight
// after it.
TEST(Dancer, NewTrackOrResumeStartsAFreshRunAtOnce) {
    Analyzer a;
    a.toggle()->trigger();
    a.openTrack();
    QTRY_VERIFY(a.frames() >= 3);
    const std::vector<std::function<void()>> starts = {
        [&] { a.play(QStringLiteral("/music/b.mp3")); },
        [&] {
            a.player().pause();
            a.player().play();
        },
    };
    for (const auto& start : starts) {
        a.fake.clear(); // counts from here on
        start();
        EXPECT_EQ(a.frames(), 1); // drawn before the command returned
        EXPECT_TRUE(a.dancer().running());
    }
    a.player().stop();
}

// A stray tile is painted over the box, and each way of showing it again must repaint the canvas
// from scratch with only the dancer.
TEST(Dancer, ShownAgainDrawsTheDancerOnAFreshBox) {
    Analyzer a;
    a.toggle()->trigger();
    a.openTrack();
    QTRY_VERIFY(a.frames() >= 4);
    a.player().pause();
    a.framesWhenStill();
    // The tile at source (16, 128) goes to (0, 0), a spot the dancer at y near 20 does not cover.
    a.box()->copyTile(a.dancer().spriteSheet(), {16, 128}, {0, 0}); // a stray white tile

    a.toggle()->trigger();
    Analyzer::settle();
    a.toggle()->trigger();
    Analyzer::settle();
    EXPECT_EQ(a.box()->canvas(), a.expectedCanvas());

    a.box()->copyTile(a.dancer().spriteSheet(), {16, 128}, {0, 0});
    a.box()->hide();
    a.box()->show();
    Analyzer::settle();
    EXPECT_EQ(a.box()->canvas(), a.expectedCanvas());
}

// Checks the screen itself after every frame, and counts paints while the dancer stands still.
TEST(Dancer, ScreenShowsEveryFrameAndAStillDancerCostsNoPaint) {
    Analyzer a;
    a.fake.specB[152] = 0; // pose 0, no shake: x stays at 8
    a.toggle()->trigger();
    Analyzer::settle();
    AnalyzerBox& box = *a.box();
    // Grabbed before playing, so the image must equal a plain black sunken QFrame with the box's
    // frame style, line width and palette.
    const QImage framed = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QFrame plain; // what the box looks like while empty: a black sunken panel
    plain.setFrameStyle(box.frameStyle());
    plain.setLineWidth(box.lineWidth());
    plain.setPalette(box.palette());
    plain.setAutoFillBackground(true);
    plain.resize(box.size());
    EXPECT_EQ(framed, plain.grab().toImage().convertToFormat(QImage::Format_RGB32));
    // The box's rectangle in window coordinates, used to cut it out of a whole-window screen grab.
    const QRect inWindow(box.mapTo(a.w.get(), QPoint()), box.size());
    const auto screenMatches = [&] {
        QImage expected = framed;
        QPainter(&expected).drawImage(box.contentsRect().topLeft(), a.expectedCanvas());
        // Grabs from the screen rather than from the widget, so a frame drawn but not yet shown
        // counts as stale.
        const QImage shown = a.w->screen()->grabWindow(a.w->winId()).toImage().copy(inWindow);
        return shown.convertToFormat(QImage::Format_RGB32) == expected;
    };

    // A jump to y = 20, then a lift too large for 16 bits (y stands still), then a fall.
    PaintCounter counter;
    box.installEventFilter(&counter);
    std::vector<int> stale;
    int stillPaints = -1;
    // Runs before each fake call. A getSpectrum call is the start of a new frame, so the screen
    // must already show the previous one.
    a.fake.beforeCall = [&](const FakeDecoder::Call& call) {
        if (call.name != "getSpectrum")
            return;
        const int n = a.frames();
        if (n > 1 && !screenMatches())
            stale.push_back(n - 1);
        // Up to n = 3 the lift holds y at 20. Up to 8, 600000 would put y at 50 − 37494, outside
        // 16 bits, so y stands still. After that, 0 lets it fall.
        a.fake.specA[40] = n <= 3 ? 576 : n <= 8 ? 600000 : 0;
        // Paints are counted between frames 5 and 9, while y is held still.
        if (n == 5)
            stillPaints = counter.paints;
        if (n == 9)
            stillPaints = counter.paints - stillPaints;
        // The stop is posted to the event loop instead of being called inside the library call.
        if (n == 12)
            QTimer::singleShot(0, a.w.get(), [&] { a.player().stop(); });
    };
    a.play();
    a.framesWhenStill();

    // Twelve frames, four of them falls from 20, leave y at 24.
    EXPECT_EQ(a.frames(), 12);
    EXPECT_EQ(a.dancer().state().y, 24);
    // gtest streams the message only when the check fails, so front() is reached only when stale
    // has entries.
    EXPECT_TRUE(stale.empty()) << "stale screen after frame " << stale.front();
    EXPECT_TRUE(screenMatches());
    EXPECT_EQ(stillPaints, 0);
}

TEST(AnalyzerBox, CopiesOpaqueTilesClippedToTheCanvas) {
    AnalyzerBox box;
    box.resize(36, 54);
    // The frame takes 2 pixels on each side, which leaves a 32 × 50 canvas.
    EXPECT_EQ(box.contentsRect(), QRect(2, 2, 32, 50));

    QPixmap sheet(32, 144);
    sheet.fill(Qt::transparent);
    {
        QPainter painter(&sheet);
        painter.fillRect(0, 0, 16, 16, Qt::red);
        painter.fillRect(16, 128, 16, 16, Qt::white);
    }
    box.copyTile(sheet, {16, 128}, {0, 0});
    box.copyTile(sheet, {16, 0}, {-4, -4}); // see-through pixels replace, they do not blend
    box.copyTile(sheet, {0, 0}, {24, 44});  // hangs over the right and bottom edges
    const QImage& canvas = box.canvas();
    // The see-through tile at (−4, −4) clears canvas pixels 0 to 11, so only 12 to 15 of the white
    // tile stay. The red tile is cut off at (31, 49).
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(11, 11), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(12, 12), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(15, 15), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(24, 44), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(31, 49), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(23, 43), qRgb(0, 0, 0));
}

} // namespace
