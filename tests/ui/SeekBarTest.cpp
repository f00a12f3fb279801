// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Formats one expected trace entry; seekTo(60) is "seek(60)".
std::string seekTo(int value) {
    return "seek(" + std::to_string(value) + ")";
}

// The window is shown so that scroll bar parts have real geometry for the mouse clicks below.
struct Shown : WindowFixture {
    Shown() { showWindow(); }
    // One poll, with the library reporting this position.
    void tick(int32_t position) {
        // The fake reports the position and one poll passes it on; this is the only way the tests
        // move the seek bar as playback would.
        fake.position = position;
        player().poll();
    }
};

TEST(Seeking, DragSeeksOnceToWhereItWasReleasedWhileTicksLeaveTheThumbAlone) {
    Shown p;
    p.openTrack();
    p.tick(60);
    QScrollBar* bar = p.bar("seekBar");
    ASSERT_EQ(bar->value(), 60);
    // The centre of the thumb, where a drag starts.
    const QPoint grab = scrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();

    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    QTest::mouseMove(bar, grab + QPoint(15, 0));
    // Ticks arrive while the button is held: the value must stay 60 and no seek may be sent until
    // release.
    p.tick(61);
    QTest::mouseMove(bar, grab + QPoint(30, 0));
    p.tick(62);
    const int dragged = bar->sliderPosition();
    // 30 pixels to the right carry the thumb past the latest tick of 62, so the drag and the ticks
    // can be told apart.
    EXPECT_GT(dragged, 62);
    EXPECT_EQ(bar->value(), 60); // ticks did not move it
    EXPECT_EQ(p.fake.count("seek"), 0);

    // Release commits the drag: the value jumps to the thumb's position and exactly one seek goes
    // out.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab + QPoint(30, 0));
    EXPECT_EQ(bar->value(), dragged);
    EXPECT_EQ(p.fake.trace({"seek"}), seekTo(dragged));

    // After release the bar follows ticks again; a value set by a tick sends no seek, so the count
    // stays at 1.
    p.tick(dragged + 1); // following again, and the timer's move sends nothing
    EXPECT_EQ(bar->value(), dragged + 1);
    EXPECT_EQ(p.fake.count("seek"), 1);
}

TEST(Seeking, DragReleasedWhereItStartedLeavesFollowingOff) {
    Shown p;
    p.openTrack(); // thumb at 0
    QScrollBar* bar = p.bar("seekBar");
    const QPoint grab = scrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    // The thumb is dragged away and back, so release lands on the value it started from, 0.
    QTest::mouseMove(bar, grab + QPoint(30, 0));
    QTest::mouseMove(bar, grab);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab);
    EXPECT_FALSE(p.player().seekFollowsPlayback());

    p.tick(50);
    EXPECT_EQ(bar->value(), 0);
    // One small step from 0 gives 5, which sends seek(5); after that the tick at 50 is followed
    // again.
    QTest::keyClick(bar, Qt::Key_Right); // the next change turns following back on
    p.tick(50);
    EXPECT_EQ(bar->value(), 50);
    EXPECT_EQ(p.fake.trace({"seek"}), seekTo(5));
}

// One move of a bar from seek 100 and volume 50: where the bar lands, and the one call it sends.
struct BarCase {
    const char* name;
    // True for the seek bar, false for the volume bar.
    bool seekBar;
    std::function<void(QScrollBar*)> act;
    // The bar's value after act, which is also the one call's argument.
    int expected;
};

// Each row gets a fresh window, an open track at position 100 and volume 50; the trace is cleared
// after setup, so only the calls made by act are compared.
template <size_t N> void expectBarMoves(const BarCase (&table)[N]) {
    for (const BarCase& c : table) {
        SCOPED_TRACE(c.name);
        Shown p;
        p.openTrack();
        p.tick(100);
        // Set before the clear so this setVolume is not counted.
        p.bar("volumeBar")->setValue(50);
        p.fake.clear();
        QScrollBar* bar = p.bar(c.seekBar ? "seekBar" : "volumeBar");
        c.act(bar);
        EXPECT_EQ(bar->value(), c.expected);
        const std::string n = std::to_string(c.expected);
        // The volume bar sends the same value to both channels, so volume 51 is
        // "setVolume(51,51)".
        EXPECT_EQ(p.fake.trace({"seek", "setVolume"}),
                  c.seekBar ? seekTo(c.expected) : "setVolume(" + n + "," + n + ")");
    }
}

// From the numbers: the seek bar's small step is 5 and its page 30 (100 to 105, 130), the volume
// bar's are 1 and 10 (50 to 51, 60), and End reaches 300, the length openTrack gives the fake.
TEST(Seeking, ArrowsTroughAndKeysChangeTheValueAtOnce) {
    // Returns an action that clicks the centre of the given scroll bar part.
    const auto clickOn = [](QStyle::SubControl part) {
        return [part](QScrollBar* bar) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, scrollBarPart(bar, part).center());
        };
    };
    const auto key = [](Qt::Key k) { return [k](QScrollBar* bar) { QTest::keyClick(bar, k); }; };
    const BarCase table[] = {
        {"seek right arrow", true, clickOn(QStyle::SC_ScrollBarAddLine), 105},
        {"seek left arrow", true, clickOn(QStyle::SC_ScrollBarSubLine), 95},
        {"seek trough right", true, clickOn(QStyle::SC_ScrollBarAddPage), 130},
        {"seek trough left", true, clickOn(QStyle::SC_ScrollBarSubPage), 70},
        {"seek key right", true, key(Qt::Key_Right), 105},
        {"seek key left", true, key(Qt::Key_Left), 95},
        {"seek key page down", true, key(Qt::Key_PageDown), 130},
        {"seek key page up", true, key(Qt::Key_PageUp), 70},
        {"seek key end", true, key(Qt::Key_End), 300},
        {"volume right arrow", false, clickOn(QStyle::SC_ScrollBarAddLine), 51},
        {"volume trough left", false, clickOn(QStyle::SC_ScrollBarSubPage), 40},
        {"volume key left", false, key(Qt::Key_Left), 49},
        {"volume key page down", false, key(Qt::Key_PageDown), 60},
    };
    expectBarMoves(table);
}

// Wheel events as the platform delivers them: eighths of a degree, 120 a notch; a wheel turned
// right counts negative, and natural scrolling comes inverted and marked so.
void turnWheel(QScrollBar* bar, QPoint angle, Qt::KeyboardModifiers modifiers = {},
               bool inverted = false) {
    const QPointF at = QRectF(bar->rect()).center();
    // No pixel delta is given, so only the angle delta moves the bar.
    QWheelEvent event(at, bar->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, inverted);
    // Delivered synchronously, so the bar has moved when this returns.
    QApplication::sendEvent(bar, &event);
}

// Up or right is later and louder, as on every slider; a notch is three small steps.
TEST(Seeking, WheelUpOrRightMovesTowardTheEnd) {
    const auto notch = [](QPoint angle, Qt::KeyboardModifiers modifiers = {},
                          bool inverted = false) {
        return [=](QScrollBar* bar) { turnWheel(bar, angle, modifiers, inverted); };
    };
    // One notch of 120 is three small steps: seek 100 to 115, volume 50 to 53. With Ctrl or Shift
    // it is a page instead (130, 40). Turning 40 notches stops at 0 for seek and 100 for volume.
    const BarCase table[] = {
        {"seek up", true, notch({0, 120}), 115},
        {"seek down", true, notch({0, -120}), 85},
        {"seek right", true, notch({-120, 0}), 115},
        {"seek left", true, notch({120, 0}), 85},
        {"seek two notches up", true, notch({0, 240}), 130},
        {"seek up with Ctrl: a page", true, notch({0, 120}, Qt::ControlModifier), 130},
        {"seek fingers up, natural scrolling", true, notch({0, -120}, {}, true), 115},
        {"seek two half notches", true,
         [](QScrollBar* bar) {
             // Two half notches of 60 must add up to one full notch, landing at 115.
             turnWheel(bar, {0, 60});
             turnWheel(bar, {0, 60});
         },
         115},
        {"seek down past the start", true, notch({0, -120 * 40}), 0},
        {"volume up", false, notch({0, 120}), 53},
        {"volume down", false, notch({0, -120}), 47},
        {"volume right", false, notch({-120, 0}), 53},
        {"volume down with Shift: a page", false, notch({0, -120}, Qt::ShiftModifier), 40},
        {"volume up past the top", false, notch({0, 120 * 40}), 100},
    };
    expectBarMoves(table);
}

// Unlike seeking, volume is sent while the thumb moves, not only on release.
TEST(Seeking, VolumeFollowsTheThumbWhileDragged) {
    Shown p;
    QScrollBar* bar = p.bar("volumeBar");
    bar->setValue(50);
    p.fake.clear();
    const QPoint grab = scrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    // 20 pixels to the left must give a volume below 50 and one setVolume with it.
    QTest::mouseMove(bar, grab - QPoint(20, 0));
    const int dragged = bar->sliderPosition();
    ASSERT_LT(dragged, 50);
    const std::string d = std::to_string(dragged);
    EXPECT_EQ(p.fake.trace(), "setVolume(" + d + "," + d + ")");
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab - QPoint(20, 0));
    // Release sends the same value once more.
    EXPECT_EQ(p.fake.trace(), "setVolume(" + d + "," + d + ") setVolume(" + d + "," + d + ")");
}

} // namespace
