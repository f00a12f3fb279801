#include "PlayerFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string seekTo(int value) {
    return "seek(" + std::to_string(value) + ")";
}

struct Shown : Player {
    Shown() {
        w.show();
        [[maybe_unused]] bool exposed = QTest::qWaitForWindowExposed(&w);
    }
};

TEST(Seeking, DragSeeksOnceToWhereItWasReleasedWhileTicksLeaveTheThumbAlone) {
    Shown p;
    p.open();
    p.tick(60);
    QScrollBar* bar = p.w.hscSeek;
    ASSERT_EQ(bar->value(), 60);
    const QPoint grab = scrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();

    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    QTest::mouseMove(bar, grab + QPoint(15, 0));
    p.tick(61);
    QTest::mouseMove(bar, grab + QPoint(30, 0));
    p.tick(62);
    const int dragged = bar->sliderPosition();
    EXPECT_GT(dragged, 62);
    EXPECT_EQ(bar->value(), 60); // ticks did not move it
    EXPECT_EQ(p.fake.count("seek"), 0);

    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab + QPoint(30, 0));
    EXPECT_EQ(bar->value(), dragged);
    EXPECT_EQ(p.fake.trace({"seek"}), seekTo(dragged));

    p.tick(dragged + 1); // following again, and the timer's move sends nothing
    EXPECT_EQ(bar->value(), dragged + 1);
    EXPECT_EQ(p.fake.count("seek"), 1);
}

TEST(Seeking, DragReleasedWhereItStartedLeavesFollowingOff) {
    Shown p;
    p.open(); // thumb at 0
    QScrollBar* bar = p.w.hscSeek;
    const QPoint grab = scrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    QTest::mouseMove(bar, grab + QPoint(30, 0));
    QTest::mouseMove(bar, grab);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab);
    EXPECT_EQ(p.w.st.bSeekFollow, 0);

    p.tick(50);
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(bar, Qt::Key_Right); // the next change turns following back on
    p.tick(50);
    EXPECT_EQ(bar->value(), 50);
    EXPECT_EQ(p.fake.trace({"seek"}), seekTo(5));
}

TEST(Seeking, ArrowsTroughAndKeysChangeTheValueAtOnce) {
    struct Case {
        const char* name;
        bool seekBar;
        std::function<void(QScrollBar*)> act;
        int expected;
    };
    const auto clickOn = [](QStyle::SubControl part) {
        return [part](QScrollBar* bar) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, scrollBarPart(bar, part).center());
        };
    };
    const auto key = [](Qt::Key k) { return [k](QScrollBar* bar) { QTest::keyClick(bar, k); }; };
    const Case table[] = {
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
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        Shown p;
        p.open();
        p.tick(100);
        p.w.hscVolume->setValue(50);
        p.fake.clear();
        QScrollBar* bar = c.seekBar ? p.w.hscSeek : p.w.hscVolume;
        c.act(bar);
        EXPECT_EQ(bar->value(), c.expected);
        const std::string n = std::to_string(c.expected);
        EXPECT_EQ(p.fake.trace({"seek", "setVolume"}),
                  c.seekBar ? seekTo(c.expected) : "setVolume(" + n + "," + n + ")");
    }
}

TEST(Seeking, ChangesSeekOnlyWhilePlayingOrPaused) {
    struct Case {
        const char* name;
        std::function<void(Player&)> reach;
        bool seeks;
    } table[] = {
        {"no track", [](Player&) {}, false},
        {"stopped", [](Player& p) { p.open(), p.w.cmdStop_Click(); }, false},
        {"ended", [](Player& p) { p.open(), p.fake.state = 0, p.tick(0); }, false},
        {"paused", [](Player& p) { p.open(), p.w.cmdPause_Click(); }, true},
        {"playing", [](Player& p) { p.open(); }, true},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        Player p;
        c.reach(p);
        p.fake.clear();
        p.w.hscSeek->setValue(50);
        EXPECT_EQ(p.fake.trace({"getState", "seek"}), c.seeks ? "getState seek(50)" : "getState");
        EXPECT_EQ(p.w.st.bSeekFollow, -1);
    }
}

TEST(Seeking, PositionsOutsideTheBarAreClampedNotOverflowed) {
    struct Case {
        int32_t length;
        int32_t position;
        int max;
        int shown;
    } table[] = {
        {300, 400, 300, 300},         // past the end: at the maximum
        {40000, 35000, 32767, 32767}, // beyond 16 bits
        {70000, 65536 + 10, 32767, 32767},
        {-5, -20, 0, 0},
        {300, -1, 300, 0},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.length);
        Player p;
        p.open(QStringLiteral("/music/a.mp3"), c.length);
        EXPECT_EQ(p.w.hscSeek->maximum(), c.max);
        p.tick(c.position);
        EXPECT_EQ(p.w.hscSeek->value(), c.shown);
        EXPECT_EQ(p.fake.count("seek"), 0);
    }
}

TEST(Seeking, VolumeFollowsTheThumbWhileDragged) {
    Shown p;
    QScrollBar* bar = p.w.hscVolume;
    bar->setValue(50);
    p.fake.clear();
    const QPoint grab = scrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    QTest::mouseMove(bar, grab - QPoint(20, 0));
    const int dragged = bar->sliderPosition();
    ASSERT_LT(dragged, 50);
    const std::string d = std::to_string(dragged);
    EXPECT_EQ(p.fake.trace(), "setVolume(" + d + "," + d + ")");
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab - QPoint(20, 0));
    EXPECT_EQ(p.fake.trace(), "setVolume(" + d + "," + d + ") setVolume(" + d + "," + d + ")");
}

TEST(Seeking, RealTimerTicksMoveTheThumbAndReenablingKeepsItsInterval) {
    Player p;
    p.open();
    EXPECT_EQ(p.w.Timer1->interval(), 1000);
    QTest::qWait(300);
    p.fake.script("pause", {0}); // a failed pause switches the running timer "on" again
    p.w.cmdPause_Click();
    EXPECT_LT(p.w.Timer1->remainingTime(), 950);

    p.fake.position = 7;
    QSignalSpy ticks(p.w.Timer1, &QTimer::timeout);
    ASSERT_TRUE(ticks.wait(3000));
    EXPECT_EQ(p.w.hscSeek->value(), 7);
    EXPECT_EQ(p.fake.count("seek"), 0);
}

} // namespace
