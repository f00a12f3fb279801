// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindow.h"

#include "AboutText.h"
#include "AnalyzerBox.h"
#include "ControlDescriptions.h"
#include "Dancer.h"
#include "FileDropTarget.h"
#include "KeyPreview.h"
#include "OpenDialog.h"
#include "OvalShape.h"
#include "QueuePane.h"
#include "ScrollBar.h"
#include "Settings.h"
#include "ShortcutKey.h"

#include "ProgramIcon.h"
#include "glyph_open.xpm"
#include "glyph_pause.xpm"
#include "glyph_play.xpm"
#include "glyph_stop.xpm"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTreeView>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The client area below the menu bar; the analyzer widens it to show its box.
constexpr int kClientWidth = 176;
constexpr int kClientHeight = 56;
constexpr int kWideClientWidth = 216;
// The queue pane below the controls.
constexpr int kQueuePaneHeight = 132;
// Left and Right, while no scroll bar has the focus.
constexpr int kSeekKeySeconds = 5;

QPushButton* glyphButton(QWidget* parent, const char* name, const char* const* xpm,
                         const QString& tip) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(QPixmap(xpm)));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tip);
    // Enter clicks the focused button as Space does.
    button->setAutoDefault(true);
    return button;
}

ScrollBar* scrollBar(QWidget* parent, const char* name, int maximum, int smallStep, int largeStep) {
    auto* bar = new ScrollBar(parent);
    bar->setObjectName(QLatin1String(name));
    // Tracking off: valueChanged comes when the thumb is released, sliderMoved while it is
    // dragged. Scroll bars take the focus as the other tab stops do; the keyboard moves them.
    bar->setTracking(false);
    bar->setRange(0, maximum);
    bar->setSingleStep(smallStep);
    bar->setPageStep(largeStep);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

// The folder the process was started in, as bytes.
QByteArray workingFolder() {
    QByteArray folder(4096, '\0');
    while (!::getcwd(folder.data(), size_t(folder.size()))) {
        if (errno != ERANGE)
            return QByteArray("/");
        folder.resize(folder.size() * 2);
    }
    return QByteArray(folder.constData());
}

bool isFolder(const QByteArray& path) {
    struct stat status {};
    return !path.isEmpty() && ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QByteArray absolutePath(const QByteArray& path) {
    if (path.startsWith('/'))
        return path;
    const QByteArray start = workingFolder();
    return start + (start.endsWith('/') ? "" : "/") + path;
}

// Everything before the last "/" of an absolute path; "/" for a file at the root.
QByteArray folderOf(const QByteArray& absoluteFile) {
    const qsizetype slash = absoluteFile.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : absoluteFile.left(slash);
}

// With nothing saved: the user's music, else home. The program's own folder (/usr/bin once
// installed) holds no music.
QByteArray firstFolder() {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && isFolder(QFile::encodeName(music)))
        return QFile::encodeName(music);
    return QFile::encodeName(QDir::homePath());
}

void fillWith(QWidget* widget, QPalette::ColorRole role) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, palette.color(role));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

MainWindow::MainWindow(Decoder& decoder, Player::CallsOn callsOn, QWidget* parent)
    : QMainWindow(parent), player_(decoder, callsOn), openDialog_(std::make_unique<OpenDialog>()),
      folder_(workingFolder()) {
    createControls();
    dancer_ = new Dancer(player_, *analyzerBox_, this);
    createMenus();
    layOutControls();
    connectPlayer();
    new KeyPreview(this, [this](const QKeyEvent& event) { handleShortcut(event); });
    new FileDropTarget(this, [this](const QList<QByteArray>& paths) { openPickedFiles(paths); });
    new ControlDescriptions({playButton_, pauseButton_, stopButton_, openButton_, titleBox_,
                             seekBar_, volumeBar_, repeatMark_, analyzerBox_},
                            player_, this);
}

MainWindow::~MainWindow() = default;

void MainWindow::setOpenDialog(std::unique_ptr<OpenDialog> dialog) {
    openDialog_ = std::move(dialog);
}

void MainWindow::createControls() {
    auto* central = new QWidget(this);
    setCentralWidget(central);

    stopButton_ = glyphButton(central, "stopButton", glyph_stop_xpm, QStringLiteral("Stop"));
    openButton_ = glyphButton(central, "openButton", glyph_open_xpm, QStringLiteral("Open File"));
    volumeBar_ = scrollBar(central, "volumeBar", Player::volumeMaximum, 1, 10);
    volumeBar_->setValue(player_.volume());
    seekBar_ = scrollBar(central, "seekBar", Player::seekBarLimit, Player::seekSmallStep,
                         Player::seekLargeStep);
    seekBar_->setFixedThumb(true);
    pauseButton_ = glyphButton(central, "pauseButton", glyph_pause_xpm, QStringLiteral("Pause"));
    playButton_ = glyphButton(central, "playButton", glyph_play_xpm, QStringLiteral("Play"));

    titleBox_ = new QLineEdit(player_.title(), central);
    titleBox_->setObjectName(QStringLiteral("titleBox"));
    titleBox_->setReadOnly(true);
    titleBox_->setFrame(false);

    repeatMark_ = new OvalShape(QColor(255, 128, 128), central);
    repeatMark_->setObjectName(QStringLiteral("repeatMark"));
    topLine_ = new QWidget(central);
    topLine_->setObjectName(QStringLiteral("topLine"));
    analyzerBox_ = new AnalyzerBox(central);
    analyzerBox_->setObjectName(QStringLiteral("analyzerBox"));
    queuePane_ = new QueuePane(player_, central);
    queuePane_->hide();

    showSeekBar(player_.seekValue(), player_.seekMaximum(), player_.seekEnabled());
    for (QPushButton* button : {playButton_, pauseButton_, stopButton_})
        button->setEnabled(player_.trackOpen());
    repeatMark_->setVisible(player_.repeat());
}

void MainWindow::createMenus() {
    // Checkable so the menu draws the mark; the player's signals set it, so it mirrors the
    // state whether the item, a key or anything else changed it.
    menu_ = new QMenu(QStringLiteral("Menu(&M)"), this);
    repeatAction_ = menu_->addAction(QStringLiteral("Repeat(&R)"));
    repeatAction_->setCheckable(true);
    loudnessAction_ = menu_->addAction(QStringLiteral("Loudness(&L)"));
    loudnessAction_->setCheckable(true);
    loudnessAction_->setChecked(player_.loudness());
    const QString loudnessTip =
        QStringLiteral("Plays each track at the level its ReplayGain tags give, without clipping");
    loudnessAction_->setToolTip(loudnessTip);
    loudnessAction_->setStatusTip(loudnessTip);
    loudnessAction_->setWhatsThis(loudnessTip);
    menu_->setToolTipsVisible(true);
    analyzerAction_ = menu_->addAction(QStringLiteral("Analyzer(&Z)"));
    analyzerAction_->setCheckable(true);
    tracksAction_ = menu_->addAction(QStringLiteral("Tracks(&T)"));
    tracksAction_->setCheckable(true);
    menu_->addSeparator();
    nextAction_ = menu_->addAction(QStringLiteral("Next(&N)"));
    previousAction_ = menu_->addAction(QStringLiteral("Previous(&P)"));
    menu_->addSeparator();
    quitAction_ = menu_->addAction(QStringLiteral("Quit(&Q)"));
    aboutAction_ = new QAction(QStringLiteral("Version(&A)"), this);
    menuBar()->addMenu(menu_);
    menuBar()->addAction(aboutAction_);
}

void MainWindow::layOutControls() {
    setWindowTitle(programCaption());
    setWindowIcon(programIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    stopButton_->setGeometry(144, 24, 25, 17);
    openButton_->setGeometry(144, 8, 25, 17);
    volumeBar_->setGeometry(57, 32, 87, 9);
    seekBar_->setGeometry(8, 42, 161, 9);
    pauseButton_->setGeometry(32, 24, 25, 17);
    playButton_->setGeometry(8, 24, 25, 17);
    titleBox_->setGeometry(8, 8, 137, 18);
    analyzerBox_->setGeometry(176, 2, 36, 54);
    repeatMark_->setGeometry(170, 42, 5, 9);
    topLine_->setGeometry(0, 0, kWideClientWidth, 1);

    QPalette title = titleBox_->palette();
    title.setColor(QPalette::Base, palette().color(QPalette::Button));
    title.setColor(QPalette::Text, palette().color(QPalette::ButtonText));
    titleBox_->setPalette(title);
    fillWith(topLine_, QPalette::Light);

    // The analyzer box takes no focus, so it has no place in the order.
    setTabOrder(playButton_, pauseButton_);
    setTabOrder(pauseButton_, stopButton_);
    setTabOrder(stopButton_, openButton_);
    setTabOrder(openButton_, titleBox_);
    setTabOrder(titleBox_, volumeBar_);
    setTabOrder(volumeBar_, seekBar_);
    setTabOrder(seekBar_, queuePane_->trackList());

    // Fixed size; the analyzer changes only the width.
    menuBar()->ensurePolished();
    const int menuHeight = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
    centralWidget()->setFixedHeight(kClientHeight);
    setFixedSize(kClientWidth, menuHeight + kClientHeight);
}

// Fixed size: the analyzer widens the window, the queue pane makes it taller.
void MainWindow::fitWindow() {
    const int width = player_.analyzerOn() ? kWideClientWidth : kClientWidth;
    const bool tracks = tracksAction_->isChecked();
    const int height = kClientHeight + (tracks ? kQueuePaneHeight : 0);
    const int menuHeight = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
    queuePane_->setGeometry(0, kClientHeight, width, kQueuePaneHeight);
    queuePane_->setVisible(tracks);
    centralWidget()->setFixedHeight(height);
    setFixedSize(width, menuHeight + height);
}

void MainWindow::connectPlayer() {
    connect(playButton_, &QPushButton::clicked, &player_, &Player::play);
    connect(pauseButton_, &QPushButton::clicked, &player_, &Player::pause);
    connect(stopButton_, &QPushButton::clicked, &player_, &Player::stop);
    connect(openButton_, &QPushButton::clicked, this, &MainWindow::chooseAndOpenFile);
    connect(seekBar_, &QScrollBar::sliderMoved, &player_, &Player::holdSeekBar);
    connect(seekBar_, &QScrollBar::valueChanged, &player_, &Player::seekTo);
    // The volume follows the thumb while it is dragged as well as where it is released.
    connect(volumeBar_, &QScrollBar::sliderMoved, &player_, &Player::setVolume);
    connect(volumeBar_, &QScrollBar::valueChanged, &player_, &Player::setVolume);
    connect(repeatAction_, &QAction::triggered, &player_, &Player::toggleRepeat);
    connect(loudnessAction_, &QAction::triggered, &player_, &Player::toggleLoudness);
    connect(analyzerAction_, &QAction::triggered, &player_, &Player::toggleAnalyzer);
    connect(tracksAction_, &QAction::triggered, this, &MainWindow::showTracks);
    connect(nextAction_, &QAction::triggered, &player_, &Player::next);
    connect(previousAction_, &QAction::triggered, &player_, &Player::previous);
    connect(queuePane_, &QueuePane::addRequested, this, &MainWindow::chooseAndEnqueueFiles);
    connect(quitAction_, &QAction::triggered, this, &MainWindow::close);
    connect(aboutAction_, &QAction::triggered, this, &MainWindow::showAbout);

    connect(&player_, &Player::titleChanged, this, &MainWindow::showTitle);
    connect(&player_, &Player::openFailed, this, &MainWindow::explainOpenFailure);
    connect(&player_, &Player::transportEnabledChanged, this, [this](bool enabled) {
        for (QPushButton* button : {playButton_, pauseButton_, stopButton_})
            button->setEnabled(enabled);
    });
    connect(&player_, &Player::seekBarChanged, this, &MainWindow::showSeekBar);
    connect(&player_, &Player::volumeChanged, this, &MainWindow::showVolume);
    connect(&player_, &Player::repeatChanged, this, [this](bool on) {
        repeatAction_->setChecked(on);
        repeatMark_->setVisible(on);
    });
    connect(&player_, &Player::loudnessChanged, this, [this](bool on) {
        loudnessAction_->setChecked(on);
        // Kept as soon as it changes, as the folder is.
        if (started_)
            Settings::setLoudness(on);
    });
    connect(&player_, &Player::analyzerChanged, this, &MainWindow::showAnalyzer);
    connect(&player_, &Player::dancerStarted, dancer_, &Dancer::start);
    connect(&player_, &Player::dancerStopped, dancer_, &Dancer::stop);
    // Shown once the command that failed has finished, not in the middle of it.
    connect(&player_, &Player::playFailed, this, &MainWindow::explainSilence, Qt::QueuedConnection);
    connect(&player_, &Player::libraryVersionRead, this, &MainWindow::showAboutBox);
}

// Modifiers do not matter, and the key goes on to the focused control.
void MainWindow::handleShortcut(const QKeyEvent& event) {
    // A focused scroll bar moves itself with these.
    if ((event.key() == Qt::Key_Left || event.key() == Qt::Key_Right) &&
        !qobject_cast<QScrollBar*>(focusWidget())) {
        player_.seekBy(event.key() == Qt::Key_Left ? -kSeekKeySeconds : kSeekKeySeconds);
        return;
    }
    switch (shortcutLetter(event.key(), event.nativeScanCode())) {
    case Qt::Key_X:
        if (player_.trackOpen())
            player_.play();
        break;
    case Qt::Key_C:
        if (player_.trackOpen())
            player_.pause();
        break;
    case Qt::Key_V:
        if (player_.trackOpen())
            player_.stop();
        break;
    case Qt::Key_E:
        chooseAndOpenFile();
        break;
    case Qt::Key_R:
        player_.toggleRepeat();
        break;
    case Qt::Key_L:
        player_.toggleLoudness();
        break;
    case Qt::Key_Z:
        player_.toggleAnalyzer();
        break;
    case Qt::Key_N:
        player_.next();
        break;
    case Qt::Key_P:
        player_.previous();
        break;
    case Qt::Key_T:
        showTracks(!tracksAction_->isChecked());
        break;
    default:
        break;
    }
}

void MainWindow::showTitle(const QString& title, bool failure) {
    titleBox_->setText(title);
    titleBox_->setCursorPosition(0); // a long title shows its start
    QPalette palette = titleBox_->palette();
    palette.setColor(QPalette::Text, failure ? QApplication::palette().color(QPalette::Disabled,
                                                                             QPalette::WindowText)
                                             : QApplication::palette().color(QPalette::ButtonText));
    titleBox_->setPalette(palette);
    if (!failure)
        titleBox_->setToolTip(QString());
}

// The title line keeps its one failure text; the reason is there for whoever looks closer, and
// on stderr for whoever started the program from a terminal.
void MainWindow::explainOpenFailure(const QByteArray& path, const QString& reason) {
    titleBox_->setToolTip(reason);
    if (reason.isEmpty())
        std::fprintf(stderr, "zemplay: cannot open %s\n", path.constData());
    else
        std::fprintf(stderr, "zemplay: cannot open %s: %s\n", path.constData(),
                     reason.toUtf8().constData());
}

// The player's moves of the bars are shown, never sent back; a thumb the user holds stays
// under the user's hand.
void MainWindow::showSeekBar(int value, int maximum, bool enabled) {
    const QSignalBlocker quiet(seekBar_);
    seekBar_->setMaximum(maximum);
    if (!seekBar_->isSliderDown())
        seekBar_->setValue(value);
    seekBar_->setEnabled(enabled);
}

void MainWindow::showVolume(int volume) {
    if (volumeBar_->isSliderDown())
        return;
    const QSignalBlocker quiet(volumeBar_);
    volumeBar_->setValue(volume);
}

void MainWindow::showAnalyzer(bool on) {
    analyzerAction_->setChecked(on);
    if (tracksAction_->isChecked())
        fitWindow();
    else
        setFixedWidth(on ? kWideClientWidth : kClientWidth);
    dancer_->setShown(on);
}

void MainWindow::showTracks(bool on) {
    tracksAction_->setChecked(on);
    fitWindow();
    // Kept as soon as it changes, as Loudness is.
    if (started_)
        Settings::setTracksShown(on);
}

QList<QByteArray> MainWindow::chooseFiles() {
    openDialog_->startIn(QFile::decodeName(folder_));
    if (!openDialog_->choose(this))
        return {};
    QList<QByteArray> files;
    for (const QString& name : openDialog_->fileNames())
        files.append(absolutePath(QFile::encodeName(name)));
    takeFolderOf(files.first());
    return files;
}

void MainWindow::takeFolderOf(const QByteArray& path) {
    folder_ = folderOf(path);
    keepFolder();
}

void MainWindow::chooseAndOpenFile() {
    const QList<QByteArray> files = chooseFiles();
    if (files.isEmpty())
        return; // the current track plays on
    if (files.size() == 1)
        player_.openFile(files.first());
    else
        player_.openFiles(files);
}

void MainWindow::chooseAndEnqueueFiles() {
    const QList<QByteArray> files = chooseFiles();
    if (!files.isEmpty())
        player_.enqueueFiles(files);
}

void MainWindow::openPickedFile(const QByteArray& path) {
    const QByteArray file = absolutePath(path);
    openDialog_->remember(QFile::decodeName(file));
    takeFolderOf(file);
    player_.openFile(file);
}

void MainWindow::openPickedFiles(const QList<QByteArray>& paths) {
    if (paths.isEmpty())
        return;
    if (paths.size() == 1 && !isFolder(paths.first())) {
        openPickedFile(paths.first());
        return;
    }
    QList<QByteArray> names;
    for (const QByteArray& path : paths)
        names.append(absolutePath(path));
    // A folder picked becomes the current folder itself.
    takeFolderOf(isFolder(names.first()) ? names.first() + "/." : names.first());
    player_.openFiles(names);
}

void MainWindow::enqueuePickedFiles(const QList<QByteArray>& paths) {
    QList<QByteArray> names;
    for (const QByteArray& path : paths)
        names.append(absolutePath(path));
    if (!names.isEmpty())
        player_.enqueueFiles(names);
}

// Written when it changes as well as at the end, so a lost display or a kill loses nothing.
void MainWindow::keepFolder() {
    Settings::setDirectory(folder_);
}

// Once a run: a missing sound device does not come back by itself, and a box at every play
// would only be in the way.
void MainWindow::explainSilence() {
    if (silenceExplained_ || finished_)
        return;
    silenceExplained_ = true;
    QMessageBox::information(
        this, QStringLiteral("zemplay"),
        QStringLiteral("No sound output could be opened, or the one in use went away, so "
                       "nothing can be played now.\n\n"
                       "The track keeps its place: press Play again once a sound device or the "
                       "sound server is back."));
}

// The box comes up once the library has answered, which may be a moment while it is busy.
void MainWindow::showAbout() {
    player_.askLibraryVersion();
}

void MainWindow::showAboutBox(int32_t libraryVersion) {
    if (finished_)
        return;
    QMessageBox::information(this, QStringLiteral("zemplay"), aboutText(libraryVersion));
}

bool MainWindow::start(const QByteArray& commandLine) {
    return start(commandLine.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{commandLine});
}

bool MainWindow::start(const QList<QByteArray>& names) {
    if (!player_.startLibrary()) {
        QMessageBox::critical(this, QStringLiteral("zemplay"), QStringLiteral("Can't Initalize"));
        return false;
    }
    if (Settings::loudness() != player_.loudness())
        player_.toggleLoudness();
    if (Settings::tracksShown())
        showTracks(true);
    started_ = true;
    // A saved folder that is gone leaves the folder as it was: where the program was started.
    const std::optional<QByteArray> saved = Settings::directory();
    if (!saved)
        folder_ = firstFolder();
    else if (isFolder(*saved))
        folder_ = *saved;
    focusFirstTabStop();
    if (!names.isEmpty()) {
        // The file's result comes once the library has opened it: Play then takes the focus,
        // unless the user has already put it somewhere else.
        connect(
            &player_, &Player::transportEnabledChanged, this,
            [this, given = QPointer<QWidget>(focusWidget())] {
                if (focusWidget() == given)
                    focusFirstTabStop();
            },
            Qt::SingleShotConnection);
        if (names.size() == 1 && !isFolder(names.first()))
            player_.openFile(names.first());
        else
            player_.openFiles(names);
    }
    return true;
}

// What the platform does when the window first shows: the first control in the tab order
// that can take the focus gets it.
void MainWindow::focusFirstTabStop() {
    for (QWidget* control :
         std::initializer_list<QWidget*>{playButton_, pauseButton_, stopButton_, openButton_,
                                         titleBox_, volumeBar_, seekBar_}) {
        if (control->isEnabled() && !control->isHidden() &&
            (control->focusPolicy() & Qt::TabFocus)) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// Closing cannot be refused: quit, the close box, log-out and shut-down all end here.
void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (finished_)
        return;
    finished_ = true;
    keepFolder();
    // A call that does not return (a stalled network mount, a sound server that hangs) must not
    // keep the window: the program ends without the library's last calls.
    if (!player_.closeLibrary())
        std::fprintf(stderr, "zemplay: the decoder library did not answer in time; ending without "
                             "releasing it\n");
    emit finished(EXIT_SUCCESS);
}
