// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// WindowFixture: a real window over a fake decoder (or a given one; called on the test's thread
// unless told otherwise) and a scripted open dialog, with its settings in a temporary folder; the
// current folder and the environment are restored afterwards. The window's end is recorded in
// `endings`, never carried out, so a failing test still reports its failure; message boxes are
// answered and recorded in `boxes`.
//
//   widget<T>(name)  a control by its object name: playButton, pauseButton, stopButton,
//                    openButton, titleBox, seekBar, volumeBar, repeatMark, topLine, analyzerBox
//   action(text)     a menu action by its text ("Repeat(&R)", ...)
//   openTrack(path)  opens through the Open button (which also plays); the call log starts after

#include "FakeDecoder.h"
#include "MainWindow.h"
#include "ScriptedDialog.h"
#include "ScrollBar.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// What a message box showed before the test pressed its OK button.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int count = 0;
};

// Answers every message box that opens while it lives, recording what it showed.
class BoxCloser {
  public:
    explicit BoxCloser(SeenBox& seen) : seen_(seen) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen_.title = box->windowTitle();
            seen_.text = box->text();
            seen_.icon = box->icon();
            ++seen_.count;
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start();
    }

  private:
    SeenBox& seen_;
    QTimer timer_;
};

struct WindowFixture {
    QTemporaryDir config;
    QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    QString oldCurrent = QDir::currentPath();
    FakeDecoder fake;
    std::unique_ptr<MainWindow> w;
    ScriptedDialog* dialog = nullptr;
    std::vector<int> endings;
    // Every message box is answered, so none can hang a test; what they showed is kept here.
    SeenBox boxes;
    BoxCloser boxCloser{boxes};

    explicit WindowFixture(Decoder* decoder = nullptr,
                           Player::CallsOn callsOn = Player::CallsOn::CallersThread) {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        w = std::make_unique<MainWindow>(decoder ? *decoder : fake, callsOn);
        auto scripted = std::make_unique<ScriptedDialog>();
        dialog = scripted.get();
        w->setOpenDialog(std::move(scripted));
        QObject::connect(w.get(), &MainWindow::finished,
                         [this](int code) { endings.push_back(code); });
    }

    ~WindowFixture() {
        w.reset();
        QDir::setCurrent(oldCurrent);
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    Player& player() { return w->player(); }

    template <typename T = QWidget> T* widget(const char* name) const {
        T* found = w->findChild<T*>(QLatin1String(name));
        if (!found)
            ADD_FAILURE() << "no control named " << name;
        return found;
    }
    QPushButton* button(const char* name) const { return widget<QPushButton>(name); }
    QScrollBar* bar(const char* name) const { return widget<QScrollBar>(name); }

    QAction* action(const QString& text) const {
        for (QAction* a : w->findChildren<QAction*>())
            if (a->text() == text)
                return a;
        ADD_FAILURE() << "no action " << text.toStdString();
        return nullptr;
    }

    void openTrack(const QString& path = QStringLiteral("/music/a.mp3"), int32_t length = 300) {
        fake.openLength = length;
        dialog->answers.push_back(path);
        button("openButton")->click();
        fake.clear();
    }

    void showWindow() {
        w->show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(w.get());
    }
};

// Where a part of one of the window's scroll bars (arrow, trough, thumb) is drawn.
inline QRect scrollBarPart(const QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider opt;
    dynamic_cast<const ScrollBar*>(bar)->initStyleOption(&opt);
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}
