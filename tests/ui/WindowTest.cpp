#include "AnalyzerBox.h"
#include "ShellFixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Placement {
    const char* name;
    QWidget* control;
    QRect geometry;
    bool enabled;
    bool visible;
    const char* tooltip;
};

TEST(Window, ControlsStartWhereAndAsLaidOut) {
    Shell s;
    frmMain& w = *s.w;
    const Placement table[] = {
        {"cmdStop", w.cmdStop, {144, 24, 25, 17}, false, true, "Stop"},
        {"cmdOpen", w.cmdOpen, {144, 8, 25, 17}, true, true, "Open File"},
        {"hscVolume", w.hscVolume, {57, 32, 87, 9}, true, true, ""},
        {"hscSeek", w.hscSeek, {8, 42, 161, 9}, false, true, ""},
        {"cmdPause", w.cmdPause, {32, 24, 25, 17}, false, true, "Pause"},
        {"cmdPlay", w.cmdPlay, {8, 24, 25, 17}, false, true, "Play"},
        {"txtTitle", w.txtTitle, {8, 8, 137, 18}, true, true, ""},
        {"picAna", w.picAna, {176, 2, 36, 54}, true, true, ""},
        {"shpRep", w.shpRep, {170, 42, 5, 9}, true, false, ""},
        {"Line1", w.Line1, {0, 0, 216, 1}, true, true, ""},
    };
    for (const Placement& p : table) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.control->parentWidget(), w.centralWidget());
        EXPECT_EQ(p.control->geometry(), p.geometry);
        EXPECT_EQ(p.control->isEnabled(), p.enabled);
        EXPECT_EQ(!p.control->isHidden(), p.visible);
        EXPECT_EQ(p.control->toolTip(), QString::fromUtf8(p.tooltip));
    }
    EXPECT_EQ(w.picVakko->pos(), QPoint(184, 40));
    EXPECT_TRUE(w.picVakko->isHidden());

    for (QPushButton* button : {w.cmdPlay, w.cmdPause, w.cmdStop, w.cmdOpen}) {
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->iconSize(), QSize(16, 16));
    }
    EXPECT_EQ(w.txtTitle->text(), "Welcome to zemplay");
    EXPECT_TRUE(w.txtTitle->isReadOnly());
    EXPECT_FALSE(w.txtTitle->hasFrame());
    EXPECT_EQ(w.hscVolume->value(), 100);
    EXPECT_EQ(w.hscVolume->maximum(), 100);
    EXPECT_EQ(w.hscSeek->singleStep(), 5);
    EXPECT_EQ(w.hscSeek->pageStep(), 30);
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_EQ(w.Timer1->interval(), 1000);
}

TEST(Window, ColoursComeFromThePalette) {
    Shell s;
    frmMain& w = *s.w;
    EXPECT_EQ(w.txtTitle->palette().color(QPalette::Base), w.palette().color(QPalette::Button));
    EXPECT_EQ(w.txtTitle->palette().color(QPalette::Text), w.palette().color(QPalette::ButtonText));

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QImage shot = w.centralWidget()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 0), w.palette().color(QPalette::Light));
}

TEST(Window, FixedSizeCaptionIconAndNoMaximise) {
    Shell s;
    frmMain& w = *s.w;
    EXPECT_EQ(w.windowTitle(), "zemplay ver0.06");
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(w.minimumSize(), w.maximumSize());

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.centralWidget()->geometry(), QRect(0, w.menuBar()->height(), 176, 56));
    EXPECT_EQ(w.height(), w.menuBar()->height() + 56);
}

// The analyzer widens the client area to show its box and the whole top line, and back.
TEST(Window, AnalyzerWidensTheClientArea) {
    Shell s;
    frmMain& w = *s.w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const int height = w.height();

    w.Mn_vak_Click();
    QApplication::processEvents();
    EXPECT_EQ(w.centralWidget()->geometry(), QRect(0, w.menuBar()->height(), 216, 56));
    EXPECT_TRUE(w.centralWidget()->rect().contains(w.picAna->geometry()));
    EXPECT_EQ(w.Line1->width(), w.centralWidget()->width());
    EXPECT_EQ(w.height(), height);

    w.Mn_vak_Click();
    QApplication::processEvents();
    EXPECT_EQ(w.centralWidget()->width(), 176);
    EXPECT_EQ(w.picAna->x(), w.centralWidget()->width());
    EXPECT_EQ(w.height(), height);
}

TEST(Window, MenuBarHoldsTheMenuAndTheVersionCommand) {
    Shell s;
    frmMain& w = *s.w;
    const QList<QAction*> bar = w.menuBar()->actions();
    ASSERT_EQ(bar.size(), 2);
    EXPECT_EQ(bar[0], w.Mn_mnu->menuAction());
    EXPECT_EQ(bar[0]->text(), "Menu(&M)");
    EXPECT_EQ(bar[1], w.Mn_ver);
    EXPECT_EQ(w.Mn_ver->text(), "Version(&A)");
    EXPECT_EQ(w.Mn_ver->menu(), nullptr);

    const QList<QAction*> items = w.Mn_mnu->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], w.Mn_rep);
    EXPECT_EQ(items[1], w.Mn_vak);
    EXPECT_EQ(items[2], w.Mn_bar1);
    EXPECT_EQ(items[3], w.Mn_qit);
    EXPECT_TRUE(w.Mn_bar1->isSeparator());
    EXPECT_FALSE(w.Mn_rep->isChecked());
    EXPECT_FALSE(w.Mn_vak->isChecked());
}

TEST(Window, TabOrderFollowsTheLayout) {
    Shell s;
    frmMain& w = *s.w;
    const QList<QWidget*> expected = {w.cmdPlay,  w.cmdPause,  w.cmdStop, w.cmdOpen,
                                      w.txtTitle, w.hscVolume, w.hscSeek};
    QList<QWidget*> chain;
    QWidget* at = w.cmdPlay;
    do {
        if (expected.contains(at))
            chain.append(at);
        at = at->nextInFocusChain();
    } while (at != w.cmdPlay);
    EXPECT_EQ(chain, expected);

    // Tab visits only what can take the focus: the disabled buttons and seek bar are passed.
    w.Form_Load(QString());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::setActiveWindow(&w);
    ASSERT_EQ(QApplication::focusWidget(), w.cmdOpen);
    const QList<QWidget*> tabbed = {w.txtTitle, w.hscVolume, w.cmdOpen};
    for (QWidget* next : tabbed) {
        QTest::keyClick(w.windowHandle(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
}

TEST(Window, FocusStartsOnOpenOrOnPlayAfterACommandLineFile) {
    {
        Shell s;
        s.w->Form_Load(QString());
        EXPECT_EQ(s.w->focusWidget(), s.w->cmdOpen);
    }
    {
        Shell s;
        s.w->Form_Load(QStringLiteral("/music/a.mp3"));
        EXPECT_EQ(s.w->focusWidget(), s.w->cmdPlay);
    }
    {
        Shell s;
        s.fake.result("open", 0);
        s.w->Form_Load(QStringLiteral("/music/broken.mp3"));
        EXPECT_EQ(s.w->focusWidget(), s.w->cmdOpen);
    }
}

} // namespace
