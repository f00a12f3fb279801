#pragma once

#include "FakeDecoder.h"
#include "ScriptedDialog.h"
#include "Settings.h"
#include "frmMain.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <vector>

// A real window over a fake decoder, a scripted open dialog and a recorded end of the program,
// with its settings in a temporary folder. The current folder is restored afterwards.
struct Shell {
    QTemporaryDir config;
    QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    QString oldCurrent = QDir::currentPath();
    FakeDecoder fake;
    std::unique_ptr<frmMain> w;
    ScriptedDialog* dialog = nullptr;
    std::vector<int> exits;

    explicit Shell(Decoder* decoder = nullptr) {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        w = std::make_unique<frmMain>(decoder ? *decoder : fake);
        auto scripted = std::make_unique<ScriptedDialog>();
        dialog = scripted.get();
        w->CommonDialog1 = std::move(scripted);
        w->endProgram = [this](int code) { exits.push_back(code); };
    }

    ~Shell() {
        w.reset();
        QDir::setCurrent(oldCurrent);
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    void openTrack(const QString& path = QStringLiteral("/music/a.mp3")) {
        fake.openLength = 300;
        dialog->answers.push_back(path);
        w->cmdOpen->click();
        fake.clear();
    }
};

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
