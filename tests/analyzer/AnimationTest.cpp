/*
 * Tests the analyzer animation that frmMain runs while a track plays, driving it through a
 * FakeDecoder. Frames are counted as getSpectrum calls. atFrame chains a hook on the fake so that
 * an action runs from the loop's own event processing at a chosen frame. The tests check the
 * canvas against expectedCanvas, which is the dancer painted on black at the recorded state, and
 * the last test checks AnalyzerBox's tile copying on its own.
 */
#include "AnalyzerBox.h"
#include "DancerFrame.h"
#include "FakeDecoder.h"
#include "PaintCounter.h"
#include "ScriptedDialog.h"
#include "frmMain.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A shown window over a fake decoder whose spectrum puts the dancer in view: a jump to
// about y = 20 in pose 7, no shake.
struct Analyzer {
    // Declared before w, which is built on it, so the fake exists first and outlives the window.
    FakeDecoder fake;
    frmMain w{fake};
    ScriptedDialog* dialog = nullptr;

    Analyzer() {
        auto scripted = std::make_unique<ScriptedDialog>();
        dialog = scripted.get();
        // The window takes ownership of the dialog; the raw pointer is kept so tests can queue
        // answers for it.
        w.CommonDialog1 = std::move(scripted);
        fake.specA[40] = 576;
        fake.specB[152] = 144;
        w.show();
        settle();
    }

    // Lets the window system catch up (geometry, paints) outside any loop of ours.
    static void settle() { QTest::qWait(30); }

    void switchOnStopped() {
        fake.state = 0;
        w.Mn_vak_Click();
    }

    // Runs action from the event processing that follows the loop's nth frame.
    void atFrame(int n, std::function<void()> action) {
        const auto previous = fake.beforeCall;
        // Each hook calls the one before it, so several atFrame calls stack, each firing at its
        // own frame.
        fake.beforeCall = [this, n, action, previous](const FakeDecoder::Call& call) {
            if (previous)
                previous(call);
            if (call.name == "getSpectrum" && frames() == n)
                QTimer::singleShot(0, &w, action);
        };
    }

    int frames() const { return fake.count("getSpectrum"); }

    // The box as it should look: black with the dancer drawn at its recorded place.
    QImage expectedCanvas() const {
        QImage image(AnalyzerBox::kCanvasWidth, AnalyzerBox::kCanvasHeight, QImage::Format_RGB32);
        image.fill(Qt::black);
        const DancerState d{w.st.iDancerX, w.st.iDancerY, w.st.iDancerFrame, w.st.iDancerJitter};
        const TileCopy tile = dancerTile(d);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawPixmap(QPoint(tile.targetX, tile.targetY), w.picVakko->pixmap(),
                           QRect(tile.sourceX, tile.sourceY, kTileSize, kTileSize));
        return image;
    }
};

TEST(Animation, ToggleWidensAndAnimatesOnlyWhenPlaying) {
    struct Row {
        int32_t state;
        bool animates;
    };
    // Only state 1, playing, starts the loop; states 0 and 2 only widen the window.
    for (const Row row : {Row{0, false}, Row{1, true}, Row{2, false}}) {
        SCOPED_TRACE(row.state);
        Analyzer a;
        a.fake.state = row.state;
        int wideWidth = 0;
        bool checked = false;
        const auto lookThenSwitchOff = [&] {
            wideWidth = a.w.width();
            checked = a.w.Mn_vak->isChecked();
            a.w.Mn_vak_Click();
        };
        // When animating, the click below runs the loop and returns only after the action at frame
        // 5 switches it off, so the checks have to be taken from inside.
        if (row.animates) {
            a.w.Timer1->start();
            a.atFrame(5, lookThenSwitchOff);
        }
        a.w.Mn_vak_Click();
        EXPECT_EQ(a.frames() > 1, row.animates);
        if (!row.animates) {
            EXPECT_EQ(a.frames(), 0);
            Analyzer::settle();
            lookThenSwitchOff();
        }
        Analyzer::settle();
        // 216 is the widened width and 176 the narrow one.
        EXPECT_EQ(wideWidth, 216);
        EXPECT_TRUE(checked);
        EXPECT_EQ(a.w.width(), 176);
        EXPECT_EQ(a.w.st.bAnalyzer, 0);
        EXPECT_FALSE(a.w.Mn_vak->isChecked());
        // Toggling only asks for the state, once per click, and never plays or restarts.
        EXPECT_EQ(a.fake.trace({"getState", "play", "restart"}), "getState getState");
    }
}

TEST(Animation, WideningShowsTheBox) {
    Analyzer a;
    a.switchOnStopped();
    Analyzer::settle();
    EXPECT_EQ(a.w.width(), 216);
    EXPECT_TRUE(a.w.centralWidget()->rect().contains(a.w.picAna->geometry()));
}

TEST(Animation, OneFrameEvenWithTheTimerOff) {
    Analyzer a;
    a.switchOnStopped();
    a.fake.result("play", 0); // a failed play leaves Timer1 off
    a.w.cmdPlay_Click();
    EXPECT_FALSE(a.w.Timer1->isActive());
    // The play path draws one frame even though Timer1 stays off.
    EXPECT_EQ(a.frames(), 1);
    EXPECT_EQ(a.w.picAna->canvas(), a.expectedCanvas());
}

TEST(Animation, EventsHandledInTheLoopEndItWithTheDancerDrawn) {
    struct Row {
        const char* name;
        std::function<void(Analyzer&)> action;
    };
    const std::vector<Row> rows = {
        {"pause", [](Analyzer& a) { a.w.cmdPause_Click(); }},
        {"stop", [](Analyzer& a) { a.w.cmdStop_Click(); }},
        {"track end",
         [](Analyzer& a) {
             a.fake.state = 0;
             a.w.Timer1_Timer();
         }},
        {"toggle", [](Analyzer& a) { a.w.Mn_vak_Click(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Analyzer a;
        a.switchOnStopped();
        int framesAtAction = -1;
        a.atFrame(4, [&] {
            row.action(a);
            framesAtAction = a.frames();
        });
        a.w.cmdPlay_Click();
        // The action at frame 4 ends the loop before any further frame.
        EXPECT_EQ(a.frames(), 4);
        EXPECT_EQ(framesAtAction, 4);
        EXPECT_GE(a.w.st.iDancerFrame, 6); // a steady top pose alternates 7 and 6
        EXPECT_GE(a.w.st.iDancerY, 20);
        EXPECT_LE(a.w.st.iDancerY, 21);
        EXPECT_EQ(a.w.picAna->canvas(), a.expectedCanvas());
    }
}

TEST(Animation, OpeningTracksWhileRunningKeepsOneLoop) {
    Analyzer a;
    a.switchOnStopped();
    a.fake.openLength = 300;
    std::vector<int> framesAfterOpen;
    for (int i = 1; i <= 3; ++i) {
        a.dialog->answers.push_back(QStringLiteral("/music/%1.mp3").arg(i));
        // The opens at frames 3, 6 and 9 each call cmdPlay_Click again. The counts taken after
        // them must keep rising, which shows each nested call returned to the running loop instead
        // of holding a loop of its own.
        a.atFrame(3 * i, [&] {
            a.w.cmdOpen_Click(); // plays the new track, which calls the loop again
            framesAfterOpen.push_back(a.frames());
        });
    }
    // The stop at frame 12 ends the loop so that cmdPlay_Click below returns.
    a.atFrame(12, [&] { a.w.cmdStop_Click(); });
    a.w.cmdPlay_Click();

    // Each open returned while the one loop went on drawing.
    ASSERT_EQ(framesAfterOpen.size(), 3u);
    EXPECT_LT(framesAfterOpen[0], framesAfterOpen[1]);
    EXPECT_LT(framesAfterOpen[1], framesAfterOpen[2]);
    EXPECT_LT(framesAfterOpen[2], a.frames());
    EXPECT_EQ(a.fake.count("open"), 3);
    EXPECT_FALSE(a.w.Timer1->isActive());
}

TEST(Animation, CallWhileRunningRestartsTheRun) {
    Analyzer a;
    a.switchOnStopped();
    int framesAtCall = -1;
    a.atFrame(3, [&] {
        // A failed play: the timer goes off, yet the restarted run still draws one frame.
        a.w.cmdStop_Click();
        a.fake.result("play", 0);
        a.w.cmdPlay_Click();
        framesAtCall = a.frames();
    });
    a.w.cmdPlay_Click();
    // Exactly one frame is drawn after the nested call, by the restarted run.
    EXPECT_EQ(a.frames(), framesAtCall + 1);
    EXPECT_EQ(a.w.picAna->canvas(), a.expectedCanvas());
}

TEST(Animation, ShownAgainDrawsTheDancerOnAFreshBox) {
    Analyzer a;
    a.switchOnStopped();
    a.w.st.iDancerX = 8;
    a.w.st.iDancerY = 20;
    a.w.st.iDancerFrame = 5;
    Analyzer::settle();
    // The stray tile in the corner must be wiped both by toggling off and on and by a hide and
    // show.
    a.w.picAna->copyTile(a.w.picVakko->pixmap(), {16, 128}, {0, 0}); // a stray white tile

    a.w.Mn_vak_Click();
    Analyzer::settle();
    a.w.Mn_vak_Click();
    Analyzer::settle();
    EXPECT_EQ(a.w.picAna->canvas(), a.expectedCanvas());

    a.w.picAna->copyTile(a.w.picVakko->pixmap(), {16, 128}, {0, 0});
    a.w.picAna->hide();
    a.w.picAna->show();
    Analyzer::settle();
    EXPECT_EQ(a.w.picAna->canvas(), a.expectedCanvas());
}

TEST(Animation, ScreenShowsEveryFrameAndAStillDancerCostsNoPaint) {
    Analyzer a;
    a.fake.specB[152] = 0; // pose 0, no shake: x stays at 8
    a.switchOnStopped();
    Analyzer::settle();
    AnalyzerBox& box = *a.w.picAna;
    const QImage framed = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QFrame plain; // what the box looks like while empty: a black sunken panel
    plain.setFrameStyle(box.frameStyle());
    plain.setLineWidth(box.lineWidth());
    plain.setPalette(box.palette());
    plain.setAutoFillBackground(true);
    plain.resize(box.size());
    // The empty box must look like a plain frame of the same style, so the frame's own painting
    // holds nothing of the canvas.
    EXPECT_EQ(framed, plain.grab().toImage().convertToFormat(QImage::Format_RGB32));
    const QRect inWindow(box.mapTo(&a.w, QPoint()), box.size());
    const auto screenMatches = [&] {
        QImage expected = framed;
        QPainter(&expected).drawImage(box.contentsRect().topLeft(), a.expectedCanvas());
        // Grabs the window from the screen, so the comparison is with what was shown, not with
        // what the widget would paint.
        const QImage shown = a.w.screen()->grabWindow(a.w.winId()).toImage().copy(inWindow);
        return shown.convertToFormat(QImage::Format_RGB32) == expected;
    };

    // A jump to y = 20, then a lift too large for 16 bits (y stands still), then a fall.
    PaintCounter counter;
    box.installEventFilter(&counter);
    std::vector<int> stale;
    int stillPaints = -1;
    a.fake.beforeCall = [&](const FakeDecoder::Call& call) {
        if (call.name != "getSpectrum")
            return;
        const int n = a.frames();
        // At each frame after the first, the screen must already show the frame before it.
        if (n > 1 && !screenMatches())
            stale.push_back(n - 1);
        // Frames 1 to 3 jump, frames 4 to 8 get the too-large lift, and later frames fall.
        a.fake.specA[40] = n <= 3 ? 576 : n <= 8 ? 600000 : 0;
        // Paints counted between frames 5 and 9, while the dancer stands still, must come to zero.
        if (n == 5)
            stillPaints = counter.paints;
        if (n == 9)
            stillPaints = counter.paints - stillPaints;
        if (n == 12)
            QTimer::singleShot(0, &a.w, [&] { a.w.cmdStop_Click(); });
    };
    a.w.cmdPlay_Click();

    EXPECT_EQ(a.frames(), 12);
    // After the fall the dancer rests at y = 24.
    EXPECT_EQ(a.w.st.iDancerY, 24);
    EXPECT_TRUE(stale.empty()) << "stale screen after frame " << stale.front();
    EXPECT_TRUE(screenMatches());
    EXPECT_EQ(stillPaints, 0);
}

TEST(AnalyzerBox, CopiesOpaqueTilesClippedToTheCanvas) {
    AnalyzerBox box;
    box.resize(36, 54);
    // The sunken frame takes 2 px on each side, leaving a 32 × 50 canvas.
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
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 0, 0));
    // The see-through tile at (-4, -4) covers canvas pixels up to 11, which turn black; from 12 on
    // the white stays.
    EXPECT_EQ(canvas.pixel(11, 11), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(12, 12), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(15, 15), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(24, 44), qRgb(255, 0, 0));
    // Only the part inside the canvas is drawn: (31, 49) is its last pixel, and (23, 43), just
    // outside the tile, stays black.
    EXPECT_EQ(canvas.pixel(31, 49), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(23, 43), qRgb(0, 0, 0));
}

} // namespace
