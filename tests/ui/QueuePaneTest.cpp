// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "QueuePane.h"
#include "Settings.h"
#include "WindowFixture.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <string>

namespace {

// A shown window playing a queue of /q/a.mp3, /q/b.mp3, /q/c.mp3 chosen at once in the dialog.
struct QueueShell : WindowFixture {
    QueueShell() {
        w->start(QString());
        showWindow();
        QApplication::setActiveWindow(w.get());
        fake.openLength = 200;
        dialog->answers.push_back(QStringLiteral("/q/a.mp3\n/q/b.mp3\n/q/c.mp3"));
        press(Qt::Key_E);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(w->windowHandle(), key, modifiers);
    }
    std::string changes() const {
        return fake.trace({"open", "close", "play", "pause", "stop", "restart", "seek"});
    }
    QTreeView* list() const { return widget<QTreeView>("trackList"); }
    // Tab until the track list has the focus, as a keyboard user does.
    bool tabToList() {
        for (int i = 0; i < 12 && QApplication::focusWidget() != list(); ++i)
            press(Qt::Key_Tab);
        return QApplication::focusWidget() == list();
    }
    std::string titles() const {
        std::string out;
        for (int row = 0; row < player().queue().size(); ++row)
            out += (out.empty() ? "" : " ") +
                   list()->model()->index(row, 0).data().toString().toStdString();
        return out;
    }
    Player& player() const { return w->player(); }
};

TEST(QueueKeys, TheDialogsFilesPlayInTurnAndNPGoBetweenThem) {
    QueueShell s;
    EXPECT_EQ(s.changes(), "open(/q/a.mp3) play");
    EXPECT_EQ(s.player().queue().size(), 3);
    s.fake.clear();
    s.press(Qt::Key_N);
    EXPECT_EQ(s.changes(), "close open(/q/b.mp3) play");
    EXPECT_EQ(s.widget<QLineEdit>("titleBox")->text(), "b.mp3");
    s.fake.clear();
    s.press(Qt::Key_P, Qt::ShiftModifier);
    EXPECT_EQ(s.changes(), "close open(/q/a.mp3) play");
    // The menu's items do the same.
    s.fake.clear();
    s.action(QStringLiteral("Next(&N)"))->trigger();
    EXPECT_EQ(s.changes(), "close open(/q/b.mp3) play");
    s.fake.position = 30; // more than 3 s in: Previous goes to the track's start
    s.fake.clear();
    s.action(QStringLiteral("Previous(&P)"))->trigger();
    EXPECT_EQ(s.changes(), "seek(0)");
}

TEST(QueueKeys, LeftAndRightSeekUnlessAScrollBarHasTheFocus) {
    QueueShell s;
    s.fake.position = 20;
    s.player().poll();
    s.widget("playButton")->setFocus();
    s.fake.clear();
    s.press(Qt::Key_Right);
    EXPECT_EQ(s.fake.trace({"seek"}), "seek(25)");
    s.fake.clear();
    s.press(Qt::Key_Left);
    EXPECT_EQ(s.fake.trace({"seek"}), "seek(20)");
    // Near the start it stops at the start.
    s.fake.position = 3;
    s.fake.clear();
    s.press(Qt::Key_Left);
    EXPECT_EQ(s.fake.trace({"seek"}), "seek(0)");

    // A focused seek bar moves itself by one small step: one seek, not two.
    s.fake.position = 20;
    s.player().poll();
    s.widget("seekBar")->setFocus();
    s.fake.clear();
    s.press(Qt::Key_Right);
    EXPECT_EQ(s.fake.trace({"seek"}), "seek(25)");
    // And the volume bar moves the volume only.
    s.widget("volumeBar")->setFocus();
    s.fake.clear();
    s.press(Qt::Key_Left);
    EXPECT_EQ(s.fake.trace({"seek"}), "");
    EXPECT_EQ(s.fake.volume, 99);
}

TEST(QueuePane, TShowsItBelowTheControlsAndItIsRemembered) {
    QueueShell s;
    auto* pane = s.widget<QueuePane>("queuePane");
    QAction* item = s.action(QStringLiteral("Tracks(&T)"));
    EXPECT_TRUE(item->isCheckable());
    EXPECT_TRUE(pane->isHidden());
    const QSize narrow = s.w->size();
    s.press(Qt::Key_T);
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(s.w->width(), narrow.width());
    EXPECT_GT(s.w->height(), narrow.height());
    EXPECT_GE(pane->geometry().top(), s.widget("seekBar")->geometry().bottom());
    // The analyzer widens the pane with the window.
    s.press(Qt::Key_Z);
    EXPECT_EQ(pane->width(), s.w->centralWidget()->width());
    EXPECT_GT(s.w->width(), narrow.width());
    EXPECT_TRUE(Settings::tracksShown());
    {
        // The next start shows it at once.
        FakeDecoder library;
        MainWindow next(library);
        next.start(QString());
        EXPECT_FALSE(next.findChild<QWidget*>(QStringLiteral("queuePane"))->isHidden());
    }
    s.press(Qt::Key_Z);
    s.press(Qt::Key_T);
    EXPECT_TRUE(pane->isHidden());
    EXPECT_EQ(s.w->size(), narrow);
    EXPECT_FALSE(Settings::tracksShown());
}

TEST(QueuePane, EveryActionByKeysAlone) {
    QueueShell s;
    s.press(Qt::Key_T);
    ASSERT_TRUE(s.tabToList());
    EXPECT_EQ(s.titles(), "\u25B6 a.mp3 b.mp3 c.mp3");
    EXPECT_EQ(s.list()->accessibleName(), "Tracks");
    EXPECT_FALSE(s.list()->accessibleDescription().isEmpty());

    // Down twice and Enter plays the third.
    s.list()->setCurrentIndex(s.list()->model()->index(0, 0));
    s.press(Qt::Key_Down);
    s.press(Qt::Key_Down);
    s.fake.clear();
    s.press(Qt::Key_Return);
    EXPECT_EQ(s.changes(), "close open(/q/c.mp3) play");
    EXPECT_EQ(s.titles(), "a.mp3 b.mp3 \u25B6 c.mp3");

    // Ctrl+Up moves it before b; Delete removes a.
    s.press(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(s.titles(), "a.mp3 \u25B6 c.mp3 b.mp3");
    EXPECT_EQ(s.list()->currentIndex().row(), 1);
    s.press(Qt::Key_Up);
    s.press(Qt::Key_Delete);
    EXPECT_EQ(s.titles(), "\u25B6 c.mp3 b.mp3");
    EXPECT_TRUE(s.player().canGoNext());
    // Ctrl+Down at the last row does nothing.
    s.press(Qt::Key_End);
    s.press(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(s.titles(), "\u25B6 c.mp3 b.mp3");

    // Insert asks for files and adds them; nothing that plays is touched.
    s.dialog->answers.push_back(QStringLiteral("/q/d.mp3\n/q/e.mp3"));
    s.fake.clear();
    s.press(Qt::Key_Insert);
    EXPECT_EQ(s.changes(), "");
    EXPECT_EQ(s.titles(), "\u25B6 c.mp3 b.mp3 d.mp3 e.mp3");

    // Lengths are known once a track has opened; the time left counts what is known.
    const QString left = s.widget<QLabel>("timeLeft")->text();
    EXPECT_TRUE(left.startsWith(QStringLiteral("4 tracks, 3:20 left"))) << left.toStdString();
    EXPECT_EQ(s.list()->model()->index(0, 1).data().toString(), "3:20");
}

} // namespace
