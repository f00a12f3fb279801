// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"
#include "WindowFixture.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// A shown window with its focus where start-up puts it.
struct KeyShell : WindowFixture {
    KeyShell() {
        w->start(QString());
        w->show();
        QApplication::setActiveWindow(w.get());
        fake.clear();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(w->windowHandle(), key, modifiers);
    }
};

// Records when the focused control receives a key, and what the shortcut had done by then.
class KeyWitness : public QObject {
  public:
    KeyWitness(QWidget* control, std::function<std::string()> effect)
        : control_(control), effect_(std::move(effect)) {
        control_->installEventFilter(this);
    }
    std::vector<std::string> seen;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != control_ || event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key >= Qt::Key_A && key <= Qt::Key_Z) // not the Shift that QTest presses first
            seen.push_back(char(key) + effect_());
        return false;
    }

  private:
    QWidget* control_;
    std::function<std::string()> effect_;
};

const Qt::KeyboardModifiers kModifiers[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier};

TEST(Keys, TransportKeysWaitForATrack) {
    for (Qt::KeyboardModifiers modifiers : kModifiers) {
        SCOPED_TRACE(int(modifiers));
        KeyShell s;
        for (Qt::Key key : {Qt::Key_X, Qt::Key_C, Qt::Key_V})
            s.press(key, modifiers);
        EXPECT_EQ(s.fake.trace(), "");

        s.openTrack();
        s.press(Qt::Key_C, modifiers);
        EXPECT_EQ(s.fake.trace({"pause", "restart", "stop", "play"}), "pause");
        s.press(Qt::Key_X, modifiers);
        EXPECT_EQ(s.fake.trace({"pause", "restart", "stop", "play"}), "pause restart");
        s.press(Qt::Key_V, modifiers);
        EXPECT_EQ(s.fake.trace({"pause", "restart", "stop", "play"}), "pause restart stop");
        s.press(Qt::Key_X, modifiers);
        EXPECT_EQ(s.fake.trace({"pause", "restart", "stop", "play"}), "pause restart stop play");
    }
}

TEST(Keys, OpenRepeatAndAnalyzerWorkWithOrWithoutATrack) {
    for (bool opened : {false, true}) {
        for (Qt::KeyboardModifiers modifiers : kModifiers) {
            SCOPED_TRACE(std::to_string(opened) + " " + std::to_string(int(modifiers)));
            KeyShell s;
            if (opened) {
                s.openTrack();
                s.fake.state = 2; // paused: Z then starts no analyzer loop
            }
            const size_t dialogs = s.dialog->offered.size();

            s.press(Qt::Key_E, modifiers);
            EXPECT_EQ(s.dialog->offered.size(), dialogs + 1);

            s.press(Qt::Key_R, modifiers);
            EXPECT_TRUE(s.player().repeat());
            EXPECT_TRUE(s.action(QStringLiteral("Repeat(&R)"))->isChecked());
            EXPECT_FALSE(s.widget("repeatMark")->isHidden());

            s.press(Qt::Key_Z, modifiers);
            EXPECT_TRUE(s.player().analyzerOn());
            EXPECT_TRUE(s.action(QStringLiteral("Analyzer(&Z)"))->isChecked());
        }
    }
}

// L switches Loudness like R switches Repeat: the item's mark follows, the library is told, and
// the switch is kept in the settings for the next start, which sends it before any track.
TEST(Keys, LoudnessKeyAndItemAreKeptForTheNextStart) {
    for (Qt::KeyboardModifiers modifiers : kModifiers) {
        SCOPED_TRACE(int(modifiers));
        KeyShell s;
        QAction* item = s.action(QStringLiteral("Loudness(&L)"));
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isCheckable());
        EXPECT_FALSE(item->toolTip().isEmpty());
        EXPECT_FALSE(Settings::loudness());
        s.press(Qt::Key_L, modifiers);
        EXPECT_TRUE(s.player().loudness());
        EXPECT_TRUE(item->isChecked());
        EXPECT_TRUE(Settings::loudness());
        item->trigger();
        EXPECT_FALSE(s.player().loudness());
        EXPECT_FALSE(Settings::loudness());
        s.press(Qt::Key_L, modifiers);
        EXPECT_EQ(s.fake.trace({"setPlaybackOptions"}),
                  "setPlaybackOptions(2) setPlaybackOptions(0) setPlaybackOptions(2)");

        // The next start: the item comes up checked and the library hears of it at once.
        MainWindow next(s.fake);
        s.fake.clear();
        ASSERT_TRUE(next.start(QString()));
        EXPECT_TRUE(next.player().loudness());
        EXPECT_EQ(s.fake.trace({"init", "setPlaybackOptions"}), "init setPlaybackOptions(2)");
        for (QAction* a : next.findChildren<QAction*>()) {
            if (a->text() == QStringLiteral("Loudness(&L)")) {
                EXPECT_TRUE(a->isChecked());
            }
        }
    }
}

TEST(Keys, HeldKeyRepeatsItsAction) {
    KeyShell s;
    for (bool autoRepeat : {false, true, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"),
                        autoRepeat);
        QApplication::sendEvent(s.w->windowHandle(), &press);
    }
    QTest::keyRelease(s.w->windowHandle(), Qt::Key_R);
    EXPECT_TRUE(s.player().repeat()); // on, off, on
    EXPECT_TRUE(s.action(QStringLiteral("Repeat(&R)"))->isChecked());
}

TEST(Keys, FocusedControlGetsTheKeyAfterTheShortcut) {
    KeyShell s;
    QWidget* title = s.widget("titleBox");
    title->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), title);
    KeyWitness witness(title, [&] { return std::to_string(s.player().repeat()); });

    s.press(Qt::Key_R);
    s.press(Qt::Key_R, Qt::ShiftModifier);
    s.press(Qt::Key_Q); // not a shortcut, still delivered
    EXPECT_EQ(witness.seen, (std::vector<std::string>{"R1", "R0", "Q0"}));
}

TEST(Keys, SpaceAndEnterPressTheFocusedButton) {
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(int(key));
        KeyShell s;
        ASSERT_EQ(QApplication::focusWidget(), s.widget("openButton"));
        s.press(key);
        EXPECT_EQ(s.dialog->offered.size(), 1u);
    }
}

// Under a layout without Latin letters, the keys at the letters' places still work, as Qt's own
// shortcuts do; other scripts' letters elsewhere do nothing.
TEST(Keys, LetterPlacesWorkUnderNonLatinLayouts) {
    const struct {
        const char* name;
        int key;
        quint32 scanCode; // XKB key code
        bool repeat;
        bool analyzer;
    } table[] = {
        {"Russian К on R", 0x41a, 27, true, false},
        {"Russian Я on Z", 0x42f, 52, false, true},
        {"Greek Ζ on Z", 0x396, 52, false, true},
        {"Russian Ж on ;", 0x416, 47, false, false},
        {"Latin R anywhere", Qt::Key_R, 0, true, false},
        {"a digit on R's place", Qt::Key_4, 27, false, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        KeyShell s;
        QKeyEvent press(QEvent::KeyPress, row.key, Qt::NoModifier, row.scanCode, 0, 0);
        QApplication::sendEvent(s.w->windowHandle(), &press);
        EXPECT_EQ(s.player().repeat(), row.repeat);
        EXPECT_EQ(s.player().analyzerOn(), row.analyzer);
    }
}

} // namespace
