// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the window offers besides its controls: files dropped on it, and what a screen reader
// is told about each control (here through Qt's own accessibility interfaces; the desktop's
// view over AT-SPI is tested on the real program in tests/accessibility).
#include "ControlDescriptions.h"
#include "Settings.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QFile>
#include <QMenuBar>
#include <QMimeData>
#include <QScopeGuard>
#include <QUrl>
#include <QWindow>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Whether the window took the drag and with what action: from the move event when nothing is
// dropped, from the drop event when something is.
struct DragOutcome {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Drags go to the window's platform window, as the platform delivers them, so that which
// control lies under the pointer is part of what is tested.
DragOutcome dragOver(WindowFixture& f, const QMimeData& data, QPoint at, bool drop,
                     Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction) {
    // Events go to the top-level QWindow rather than to a widget, so Qt's own dispatch decides
    // which control lies under `at`.
    QWindow* window = f.w->windowHandle();
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    // The move event's answer is what the platform shows while the pointer hovers; a drop replaces
    // it with the drop's own answer.
    DragOutcome outcome{move.isAccepted(), move.dropAction()};
    if (drop) {
        QDropEvent dropped(at, offered, &data, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &dropped);
        outcome = {dropped.isAccepted(), dropped.dropAction()};
    } else {
        // Without a drop the drag is closed with a leave event, as when the pointer leaves the
        // window, so no drag is left half open.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
    }
    QCoreApplication::processEvents(); // the file opens once the drop has finished
    return outcome;
}

// Maps to the main window's coordinates, which are also those of its platform window that dragOver
// sends to.
QPoint centreOf(WindowFixture& f, const char* name) {
    QWidget* control = f.widget(name);
    return control->mapTo(f.w.get(), control->rect().center());
}

// Each file() creates an empty file in a temporary folder and returns its path; the folder and its
// files go with the object.
struct DropFolder {
    QTemporaryDir dir;
    QString file(const QString& name) {
        QFile created(dir.filePath(name));
        [[maybe_unused]] const bool made = created.open(QIODevice::WriteOnly);
        return dir.filePath(name);
    }
};

// Each spot gets a fresh fixture, so the fake's call log and the saved folder start empty.
TEST(Drop, OneLocalFileDroppedAnywhereOpensAndPlaysAsIfPicked) {
    DropFolder music;
    const QString song = music.file(QStringLiteral("song.mp3"));
    for (const char* over :
         {"titleBox", "playButton", "openButton", "seekBar", "topLine", "menu bar"}) {
        SCOPED_TRACE(over);
        WindowFixture f;
        f.showWindow();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(song)});
        // Two pixels inside the menu bar's bottom-right corner, a point on the bar that is not the
        // centre of any control.
        const QPoint at = std::string(over) == "menu bar"
                              ? f.w->menuBar()->geometry().bottomRight() - QPoint(2, 2)
                              : centreOf(f, over);
        const DragOutcome shown = dragOver(f, data, at, false);
        EXPECT_TRUE(shown.accepted);
        EXPECT_EQ(shown.action, Qt::CopyAction);
        // Hovering alone must not reach the library.
        EXPECT_TRUE(f.fake.calls.empty());

        const DragOutcome dropped = dragOver(f, data, at, true);
        EXPECT_TRUE(dropped.accepted);
        EXPECT_EQ(dropped.action, Qt::CopyAction); // never a move: the source keeps its file
        // A drop behaves like a pick in the dialog: open, then play, and the file's folder is kept
        // both in the window and in the settings.
        EXPECT_EQ(f.fake.trace({"open", "play"}), "open(" + song.toStdString() + ") play");
        EXPECT_EQ(f.w->folder(), QFile::encodeName(music.dir.path()));
        EXPECT_EQ(Settings::directory(), QFile::encodeName(music.dir.path()));
        // A cancelled answer opens nothing but shows that the next dialog is offered the dropped
        // file.
        f.dialog->answers.push_back(std::nullopt);
        f.button("openButton")->click();
        EXPECT_EQ(f.dialog->offered.back(), song);
    }
}

// A name that is not UTF-8 reaches the library as the file's own bytes, from its
// percent-encoded address.
TEST(Drop, AFileNamedInBytesThatAreNotUtf8Plays) {
    DropFolder music;
    // 0xff 0xfe is not valid UTF-8, so the name exists only as bytes; it is created with POSIX
    // calls.
    const QByteArray song = QFile::encodeName(music.dir.path()) + "/\xff\xfe.mp3";
    const int made = ::open(song.constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(made, 0);
    ::close(made);
    // Qt cannot name it to remove it.
    const auto removeSong = qScopeGuard([&] { ::unlink(song.constData()); });
    WindowFixture f;
    f.showWindow();
    QMimeData data;
    // The uri-list is written by hand, percent-encoding every byte but '/', so the raw bytes
    // survive inside the address.
    data.setData("text/uri-list", "file://" + song.toPercentEncoding("/") + "\r\n");
    EXPECT_TRUE(dragOver(f, data, centreOf(f, "titleBox"), true).accepted);
    // The library receives the file's own bytes, not a text decoding of them.
    EXPECT_EQ(f.fake.trace({"open"}), "open(" + song.toStdString() + ")");
    EXPECT_EQ(f.player().filePath(), song);
    EXPECT_EQ(f.w->folder(), QFile::encodeName(music.dir.path()));
}

// Each row names the actions offered and the file expected to open first (empty when the drop is
// refused) and how many files end up queued.
TEST(Drop, SeveralFilesOrAFolderBecomeTheQueueAndAnythingElseIsRefused) {
    DropFolder music;
    const QString first = music.file(QStringLiteral("first.wav"));
    const QString second = music.file(QStringLiteral("second.mp3"));
    const QString flac = music.file(QStringLiteral("LOUD.Flac"));
    const QString text = music.file(QStringLiteral("notes.txt"));
    const QString bare = music.file(QStringLiteral("mp3"));
    const struct {
        const char* what;
        QList<QUrl> urls;
        QString text;
        Qt::DropActions offered;
        // In "of several" notes.txt is skipped, so second.mp3, the first taken file, opens. In "a
        // folder" the taken files are first.wav, LOUD.Flac and second.mp3, so three are queued and
        // first.wav opens; notes.txt and the bare "mp3" are left out.
        QString opened; // empty: refused
        int queued = 1;
    } table[] = {
        {"several files",
         {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)},
         {},
         Qt::CopyAction,
         first,
         2},
        {"of several, those that can be taken",
         {QUrl::fromLocalFile(text), QUrl::fromLocalFile(second), QUrl::fromLocalFile(first)},
         {},
         Qt::CopyAction,
         second,
         2},
        {"a link is taken when no copy is offered",
         {QUrl::fromLocalFile(first)},
         {},
         Qt::LinkAction | Qt::MoveAction,
         first},
        {"a kind the open dialog offers, in any case",
         {QUrl::fromLocalFile(flac)},
         {},
         Qt::CopyAction,
         flac},
        {"a kind it does not offer", {QUrl::fromLocalFile(text)}, {}, Qt::CopyAction, {}},
        {"a name without an extension", {QUrl::fromLocalFile(bare)}, {}, Qt::CopyAction, {}},
        {"a move only", {QUrl::fromLocalFile(first)}, {}, Qt::MoveAction, {}},
        {"web address", {QUrl(QStringLiteral("http://example.org/a.mp3"))}, {}, Qt::CopyAction, {}},
        {"web address first",
         {QUrl(QStringLiteral("https://example.org/a.mp3")), QUrl::fromLocalFile(first)},
         {},
         Qt::CopyAction,
         first},
        {"text", {}, first, Qt::CopyAction, {}},
        // Its files of the kinds offered, in natural order.
        {"a folder", {QUrl::fromLocalFile(music.dir.path())}, {}, Qt::CopyAction, first, 3},
        {"a missing file",
         {QUrl::fromLocalFile(music.dir.filePath("gone.mp3"))},
         {},
         Qt::CopyAction,
         {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        WindowFixture f;
        f.showWindow();
        QMimeData data;
        if (!row.urls.isEmpty())
            data.setUrls(row.urls);
        if (!row.text.isEmpty())
            data.setText(row.text);
        const QPoint at = centreOf(f, "titleBox");
        const bool taken = !row.opened.isEmpty();
        // Hover and drop must agree: a drag shown as accepted is also taken on release, and one
        // shown as refused is never taken.
        EXPECT_EQ(dragOver(f, data, at, false, row.offered).accepted, taken);
        EXPECT_EQ(dragOver(f, data, at, true, row.offered).accepted, taken);
        if (taken) {
            EXPECT_EQ(f.fake.trace({"open"}), "open(" + row.opened.toStdString() + ")");
            EXPECT_EQ(f.player().queue().size(), row.queued);
        } else {
            EXPECT_EQ(f.fake.trace(), ""); // no library call at all
        }
        // A refused drop leaves no track open, and a taken one always opens one.
        EXPECT_EQ(f.player().trackOpen(), taken);
    }
}

// A modal box owned by the window blocks drops; once it is closed, the same drop opens the file.
TEST(Drop, NothingIsTakenWhileADialogIsOpen) {
    DropFolder music;
    WindowFixture f;
    f.showWindow();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(music.file(QStringLiteral("song.mp3")))});
    QMessageBox box(QMessageBox::Information, QStringLiteral("zemplay"), QStringLiteral("x"),
                    QMessageBox::Ok, f.w.get());
    box.setModal(true);
    box.show();
    EXPECT_FALSE(dragOver(f, data, centreOf(f, "titleBox"), true).accepted);
    EXPECT_EQ(f.fake.trace(), "");
    box.close();
    EXPECT_TRUE(dragOver(f, data, centreOf(f, "titleBox"), true).accepted);
    EXPECT_EQ(f.fake.count("open"), 1);
}

// Returns "(none)" when Qt gives no interface, so a control without one fails the comparison
// instead of crashing the test.
QString accessibleText(QWidget* control, QAccessible::Text which) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face ? face->text(which) : QStringLiteral("(none)");
}

// Rows give the object name, accessible name, description and tooltip; an empty tooltip means the
// control has none.
TEST(Accessibility, EveryControlHasANameAndADescriptionAndTooltipsStay) {
    WindowFixture f;
    const struct {
        const char* control;
        const char* name;
        const char* description;
        const char* tooltip;
    } table[] = {
        {"openButton", "Open", "Chooses audio files and plays them in turn", "Open File"},
        {"playButton", "Play", "Plays the track from the start, or resumes it when paused", "Play"},
        {"pauseButton", "Pause", "Pauses the track where it is", "Pause"},
        {"stopButton", "Stop", "Stops the track; Play starts it again from the beginning", "Stop"},
        {"titleBox", "Title", "The title of the open track", ""},
        {"seekBar", "Position", "No track open", ""},
        {"volumeBar", "Volume", "100%", ""},
        {"repeatMark", "Repeat", "Repeat is off", ""},
        {"analyzerBox", "Analyzer", "A dancer that moves to the music while the analyzer is on",
         ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.control);
        QWidget* control = f.widget(row.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(accessibleText(control, QAccessible::Name), row.name);
        EXPECT_EQ(accessibleText(control, QAccessible::Description), row.description);
        EXPECT_EQ(control->toolTip(), row.tooltip);
    }
    // Pictures, not a filler and a window frame.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.widget("repeatMark"))->role(),
              QAccessible::Graphic);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.widget("analyzerBox"))->role(),
              QAccessible::Animation);
}

TEST(Accessibility, PositionVolumeAndRepeatFollowThePlayerAndTheUser) {
    WindowFixture f;
    f.showWindow();
    QScrollBar* seek = f.bar("seekBar");
    QScrollBar* volume = f.bar("volumeBar");
    const auto description = [](QWidget* control) {
        return accessibleText(control, QAccessible::Description);
    };

    f.openTrack(QStringLiteral("/music/a.mp3"), 200);
    // A length of 200 seconds reads 3:20; before any poll the position is 0.
    EXPECT_EQ(description(seek), "0:00 of 3:20");
    f.fake.position = 65;
    // poll() reads the fake's position, 65 seconds, and the description follows.
    f.player().poll();
    EXPECT_EQ(description(seek), "1:05 of 3:20");
    // Page Down moves 30 seconds: 65 becomes 95, read as 1:35.
    QTest::keyClick(seek, Qt::Key_PageDown); // the user's own move
    EXPECT_EQ(description(seek), "1:35 of 3:20");
    // A thumb held elsewhere is described where it is held.
    seek->setSliderDown(true);
    seek->setSliderPosition(10);
    EXPECT_EQ(description(seek), "0:10 of 3:20");
    seek->setSliderDown(false); // released there: a seek
    EXPECT_EQ(description(seek), "0:10 of 3:20");
    // Two seeks in all: one from Page Down, one from releasing the thumb.
    EXPECT_EQ(f.fake.count("seek"), 2);
    f.button("stopButton")->click(); // the bar stays where it was
    EXPECT_EQ(description(seek), "0:10 of 3:20");
    // A failed open leaves no track, and the bar says so.
    f.fake.result("open", 0);
    f.openTrack(QStringLiteral("/music/bad.mp3"));
    EXPECT_EQ(description(seek), "No track open");

    f.player().setVolume(37);
    EXPECT_EQ(description(volume), "37%");
    // Left is one percent: 37 becomes 36.
    QTest::keyClick(volume, Qt::Key_Left);
    EXPECT_EQ(description(volume), "36%");

    QWidget* repeat = f.widget("repeatMark");
    f.action("Repeat(&R)")->trigger();
    // The mark is shown only while repeat is on, and its invisible state follows.
    EXPECT_EQ(description(repeat), "Repeat is on: the track starts again at its end");
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(repeat)->state().invisible);
    f.action("Repeat(&R)")->trigger();
    EXPECT_EQ(description(repeat), "Repeat is off");
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(repeat)->state().invisible);
}

// A track longer than the bar's range: the bar counts in steps, the description in seconds.
TEST(Accessibility, LongTrackIsDescribedInSeconds) {
    WindowFixture f;
    f.showWindow();
    QScrollBar* seek = f.bar("seekBar");
    // 39601 seconds is 660 minutes and one second, more than the bar's range holds as seconds.
    f.openTrack(QStringLiteral("/music/book.mp3"), 39601); // 11 h and a second
    EXPECT_EQ(accessibleText(seek, QAccessible::Description), "0:00 of 660:01");
    f.fake.position = 36001;
    f.player().poll();
    // 36001 seconds is read as 600:00, not 600:01: the description is taken from the bar's
    // two-second step, which drops the odd second.
    EXPECT_EQ(accessibleText(seek, QAccessible::Description), "600:00 of 660:01");
    QTest::keyClick(seek, Qt::Key_End);
    // End goes to the track's full length, 39601.
    EXPECT_EQ(accessibleText(seek, QAccessible::Description), "660:01 of 660:01");
    QTest::keyClick(seek, Qt::Key_Left); // a small step is five steps of two seconds
    EXPECT_EQ(accessibleText(seek, QAccessible::Description), "659:52 of 660:01");
    // The second seek is 39592, not 39601 - 10, so it falls on a whole two-second step.
    EXPECT_EQ(f.fake.trace({"seek"}), "seek(39601) seek(39592)");
}

// Minutes are not carried into hours (3725 s is 62:05), and a negative position reads as 0:00.
TEST(Accessibility, PositionsReadAsMinutesAndSeconds) {
    const struct {
        int seconds;
        int length;
        const char* text;
    } table[] = {
        {0, 0, "0:00 of 0:00"},           {65, 200, "1:05 of 3:20"}, {59, 60, "0:59 of 1:00"},
        {3725, 32767, "62:05 of 546:07"}, {-3, 10, "0:00 of 0:10"},
    };
    for (const auto& row : table)
        EXPECT_EQ(ControlDescriptions::positionText(row.seconds, row.length), row.text)
            << row.seconds << " of " << row.length;
    // Volume reads as a plain percentage at both ends of its range.
    EXPECT_EQ(ControlDescriptions::volumeText(0), "0%");
    EXPECT_EQ(ControlDescriptions::volumeText(100), "100%");
}

} // namespace
