// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Player.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <memory>

class AnalyzerBox;
class Dancer;
class Decoder;
class OpenDialog;
class QueuePane;
class QAction;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QPushButton;
class ScrollBar;

// The player's one window: a fixed-size strip with the title, the transport buttons, the seek
// and volume bars, the repeat mark and a menu bar; the analyzer widens it to show the dancer's
// box. It shows what the player says and passes on what the user does. It also starts and ends
// the program's work: the library, the remembered folder, the file named on the command line.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // The program calls the library from the player's own thread; tests step it on theirs.
    explicit MainWindow(Decoder& decoder, Player::CallsOn callsOn = Player::CallsOn::CallersThread,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    Player& player() { return player_; }
    Dancer& dancer() { return *dancer_; }
    void setOpenDialog(std::unique_ptr<OpenDialog> dialog);

    // Starts the library, returns to the remembered folder and plays the file named on the
    // command line, if any. False when the library cannot start; the user has been told and the
    // window must not be shown.
    bool start(const QByteArray& commandLine);
    bool start(const QString& commandLine) { return start(QFile::encodeName(commandLine)); }
    // The same with several files or folders named: they become the queue.
    bool start(const QList<QByteArray>& names);

    // The program's current folder: where the open dialog starts, what is saved. Its own value;
    // the process's working folder stays where the program was started.
    QByteArray folder() const { return folder_; }

  public slots:
    // Asks for a file and plays it; a cancelled dialog changes nothing.
    void chooseAndOpenFile();
    // Plays a file the user picked some other way than the dialog (dropped, handed over by
    // another start): as if picked in the dialog, its folder becomes current and is kept.
    void openPickedFile(const QByteArray& path);
    // Several files or folders picked at once: they become the queue. One file is opened as
    // openPickedFile does.
    void openPickedFiles(const QList<QByteArray>& paths);
    // Adds files or folders to the end of the queue.
    void enqueuePickedFiles(const QList<QByteArray>& paths);
    // Asks for files and adds them to the queue.
    void chooseAndEnqueueFiles();
    void showAbout();

  signals:
    // The window has closed: the folder is saved and the library released. The program ends
    // here with this status, before any further event.
    void finished(int exitCode);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void createControls();
    void createMenus();
    void layOutControls();
    void connectPlayer();
    void handleShortcut(const QKeyEvent& event);
    void showTitle(const QString& title, bool failure);
    void explainOpenFailure(const QByteArray& path, const QString& reason);
    void showSeekBar(int value, int maximum, bool enabled);
    void showVolume(int volume);
    void showAnalyzer(bool on);
    void showTracks(bool on);
    void fitWindow();
    // The dialog's files as absolute paths; empty when it was cancelled.
    QList<QByteArray> chooseFiles();
    void takeFolderOf(const QByteArray& path);
    void focusFirstTabStop();
    void keepFolder();
    void explainSilence();
    void showAboutBox(int32_t libraryVersion);

    Player player_;
    std::unique_ptr<OpenDialog> openDialog_;
    QByteArray folder_;
    bool finished_ = false;
    // The settings were read: a change from now on is the user's, and kept.
    bool started_ = false;
    bool silenceExplained_ = false;

    QPushButton* playButton_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QLineEdit* titleBox_ = nullptr;
    ScrollBar* seekBar_ = nullptr;
    ScrollBar* volumeBar_ = nullptr;
    QWidget* repeatMark_ = nullptr;
    QWidget* topLine_ = nullptr;
    AnalyzerBox* analyzerBox_ = nullptr;
    Dancer* dancer_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* repeatAction_ = nullptr;
    QAction* loudnessAction_ = nullptr;
    QAction* analyzerAction_ = nullptr;
    QAction* tracksAction_ = nullptr;
    QAction* nextAction_ = nullptr;
    QAction* previousAction_ = nullptr;
    QueuePane* queuePane_ = nullptr;
    QAction* quitAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
};
