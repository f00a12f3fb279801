// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AboutText.h"
#include "LibraryDecoder.h"
#include "Settings.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

// Writes Setting/Directory into the INI file at Settings::filePath, as a previous run would have
// left it.
void saveDirectory(const QString& folder) {
    QSettings store(Settings::filePath(), QSettings::IniFormat);
    store.setValue("Setting/Directory", folder);
}

// Reads the saved folder back; an empty string when none is stored.
QString savedDirectory() {
    return QSettings(Settings::filePath(), QSettings::IniFormat)
        .value("Setting/Directory")
        .toString();
}

TEST(Startup, LibraryVolumeReachesTheVolumeBar) {
    // The bar shows the library's volume capped at 100, so 101 shows as 100; only 40 leads to a
    // setVolume call.
    for (int32_t volume : {40, 100, 101}) {
        SCOPED_TRACE(volume);
        WindowFixture f;
        f.fake.volume = volume;
        ASSERT_TRUE(f.w->start(QString()));
        EXPECT_EQ(f.bar("volumeBar")->value(), volume == 101 ? 100 : volume);
        EXPECT_EQ(f.fake.count("setVolume"), volume == 40 ? 1 : 0);
        EXPECT_TRUE(f.endings.empty());
    }
}

// The program's folder is its own value: the process's working folder is never changed, so a
// removable drive it came from can be unmounted.
TEST(Startup, SavedFolderBecomesTheProgramsFolderAndNothingSavedMeansMusicOrHome) {
    // HOME points at an empty temporary folder so the "nothing saved" rows are under test control;
    // the scope guard puts it back.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", oldHome); });
    qputenv("HOME", QFile::encodeName(home.path()));
    QTemporaryDir saved;
    QString gone;
    {
        // The folder is deleted at the end of this block, so gone names a folder that no longer
        // exists.
        QTemporaryDir dir;
        gone = dir.path();
    }
    // Recorded to check that start never changes the process's working folder.
    const QByteArray working = QFile::encodeName(QDir::currentPath());
    const struct {
        const char* name;
        std::optional<QString> setting;
        bool musicFolder;
        QString expected;
    } table[] = {
        {"saved folder", saved.path(), false, saved.path()},
        {"saved folder gone: where the program was started", gone, false, QDir::currentPath()},
        {"nothing saved, no Music folder", std::nullopt, false, home.path()},
        {"nothing saved", std::nullopt, true, home.filePath("Music")},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // A Music folder, once made, stays for later rows, so the row without it must come before
        // this one.
        if (row.musicFolder)
            QDir(home.path()).mkdir("Music");
        WindowFixture s;
        if (row.setting)
            saveDirectory(*row.setting);
        ASSERT_TRUE(s.w->start(QString()));
        // folder() is compared as bytes, so the expected path is encoded the same way.
        EXPECT_EQ(s.w->folder(), QFile::encodeName(row.expected));
        EXPECT_EQ(QFile::encodeName(QDir::currentPath()), working);
        // The open dialog starts there.
        s.dialog->answers.push_back(std::nullopt);
        s.button("openButton")->click();
        EXPECT_EQ(s.dialog->startedIn.back(), row.expected);
    }
}

// A folder whose name is not UTF-8 is restored to the byte and kept, and shown lossily.
TEST(Settings, AFolderNamedInBytesThatAreNotUtf8IsRestoredAndKept) {
    QTemporaryDir root;
    // The two bytes after the slash are not valid UTF-8, so QString cannot carry this name
    // unchanged.
    const QByteArray folder = QFile::encodeName(root.path()) + "/\xff\xfe";
    // POSIX mkdir takes the raw bytes that Qt's QString paths would lose.
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // Qt cannot name it to remove it.
    const auto removeFolder = qScopeGuard([&] { ::rmdir(folder.constData()); });
    {
        WindowFixture s;
        ASSERT_TRUE(Settings::setDirectory(folder));
        // The Directory value stays readable text while the exact bytes are kept apart from it.
        EXPECT_TRUE(savedDirectory().startsWith(root.path())); // still readable text
        ASSERT_TRUE(s.w->start(QString()));
        EXPECT_EQ(s.w->folder(), folder);
        s.w->close();
        EXPECT_EQ(Settings::directory(), folder);
        // Directory edited by hand wins over the bytes kept beside it.
        saveDirectory(root.path());
        EXPECT_EQ(Settings::directory(), QFile::encodeName(root.path()));
    }
    {
        // Written as raw bytes by another tool.
        WindowFixture s;
        QDir().mkpath(QFileInfo(Settings::filePath()).absolutePath());
        QFile file(Settings::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The raw bytes go straight into the INI text, with no encoding by QSettings.
        file.write("[Setting]\nDirectory=" + folder + "\n");
        file.close();
        ASSERT_TRUE(s.w->start(QString()));
        EXPECT_EQ(s.w->folder(), folder);
        s.w->close();
        EXPECT_EQ(Settings::directory(), folder);
    }
}

// A file that is not ours is set aside whole, and a fresh one takes its place; one of ours, even
// with a key it does not know, is kept.
TEST(Settings, ASettingsFileThatIsNotOursIsSetAsideAndReplaced) {
    QByteArray binary(4096, '\0');
    // A fixed pattern of values 0 to 250, e.g. byte 1 is 7919 % 251 = 138, so the content is the
    // same on every run.
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919) % 251);
    QTemporaryDir music;
    const QByteArray ours =
        "[Setting]\nDirectory=" + QFile::encodeName(music.path()) + "\nOther=1\n";
    const struct {
        const char* name;
        QByteArray content;
        bool setAside;
    } table[] = {
        {"random bytes", binary, true},
        {"text of another kind", QByteArray("just some words\nand more\n"), true},
        {"larger than any of ours", ours + QByteArray(70 * 1024, ';'), true},
        {"NUL bytes", QByteArrayLiteral("[Setting]\nDirectory=/m\0\n"), true},
        {"ours", ours, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        WindowFixture s;
        QDir().mkpath(QFileInfo(Settings::filePath()).absolutePath());
        QFile file(Settings::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.content);
        file.close();
        ASSERT_TRUE(s.w->start(QString()));
        // The set-aside copy sits beside the settings file with ".bad" appended and must hold the
        // original bytes unchanged.
        QFile aside(Settings::filePath() + ".bad");
        EXPECT_EQ(aside.exists(), row.setAside);
        if (row.setAside) {
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
            EXPECT_EQ(aside.readAll(), row.content);
            EXPECT_TRUE(QFileInfo(Settings::filePath()).isFile());
        } else {
            EXPECT_EQ(s.w->folder(), QFile::encodeName(music.path()));
        }
        s.w->close();
        // Whatever was on disk, the file written at close is at most 1024 bytes and holds the
        // window's folder.
        EXPECT_LE(QFileInfo(Settings::filePath()).size(), 1024);
        EXPECT_EQ(Settings::directory(), s.w->folder());
    }
}

TEST(Startup, CommandLineFileOpensAndPlaysBeforeTheWindowShows) {
    WindowFixture s;
    s.fake.openTitle = "Song";
    s.fake.openLength = 90;
    // Taken whole: blanks and quotes stay.
    const QString line = QStringLiteral("\"/music/a b.mp3\" x");
    s.w->start(line);
    EXPECT_EQ(s.fake.trace({"open", "play"}), "open(\"/music/a b.mp3\" x) play");
    // Open and play happen inside start, while the window is still hidden.
    EXPECT_FALSE(s.w->isVisible());
    EXPECT_TRUE(s.player().polling());
    EXPECT_EQ(s.widget<QLineEdit>("titleBox")->text(), "Song");
    EXPECT_EQ(s.player().fileName(), line);

    WindowFixture none;
    none.w->start(QString());
    // With no command line nothing is opened and the title box shows the welcome text.
    EXPECT_EQ(none.fake.count("open"), 0);
    EXPECT_EQ(none.widget<QLineEdit>("titleBox")->text(), "Welcome to zemplay");
}

// A playing track is closed before the library is freed; with nothing open only free is called,
// and closing twice still frees and ends only once.
TEST(Shutdown, QuitSavesTheFolderClosesTheTrackThenFreesAndEnds) {
    const struct {
        const char* name;
        bool opened;
        std::function<void(WindowFixture&)> quit;
        const char* calls;
    } table[] = {
        {"Quit item, playing", true,
         [](WindowFixture& f) { f.action(QStringLiteral("Quit(&Q)"))->trigger(); }, "close free"},
        {"close box, playing", true, [](WindowFixture& f) { f.w->close(); }, "close free"},
        {"Quit item, nothing open", false,
         [](WindowFixture& f) { f.action(QStringLiteral("Quit(&Q)"))->trigger(); }, "free"},
        {"closed twice", false,
         [](WindowFixture& f) {
             f.w->close();
             f.w->close();
         },
         "free"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        WindowFixture s;
        QTemporaryDir first;
        QTemporaryDir picked;
        saveDirectory(first.path());
        s.w->start(QString());
        s.w->show();
        if (row.opened)
            s.openTrack(picked.filePath("a.mp3"));
        s.fake.clear();
        // Opening a track moves the program's folder to the track's folder, so that is what must
        // be saved.
        const QString expected = row.opened ? picked.path() : first.path();
        // The settings are on disk by the time the track is closed.
        QString savedWhenClosing;
        // Runs before each fake call; capturing the saved folder at "free" shows the settings were
        // written before the library was freed.
        s.fake.beforeCall = [&](const FakeDecoder::Call& c) {
            if (c.name == "free")
                savedWhenClosing = savedDirectory();
        };

        row.quit(s);
        EXPECT_EQ(s.fake.trace(), row.calls);
        // The program ended exactly once, with code 0.
        EXPECT_EQ(s.endings, std::vector<int>{0});
        EXPECT_EQ(savedWhenClosing, expected);
        EXPECT_EQ(savedDirectory(), expected);
    }
}

TEST(Startup, LibraryThatCannotStartEndsTheProgramUnseenAndUnsaved) {
    // A library path that does not exist, so starting fails before any fake is used.
    LibraryDecoder missing({"/nonexistent/libvbmp3.so"});
    const struct {
        const char* name;
        // A null decoder means the fixture's fake is used; its init is forced to return 0 below.
        Decoder* decoder;
    } table[] = {{"init returns 0", nullptr}, {"library missing", &missing}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        WindowFixture s(row.decoder);
        s.fake.result("init", 0);
        const bool started = s.w->start(QStringLiteral("/music/a.mp3"));
        const SeenBox& seen = s.boxes;
        EXPECT_FALSE(started);
        EXPECT_EQ(seen.count, 1);
        EXPECT_EQ(seen.title, "zemplay");
        EXPECT_EQ(seen.text, "Can't Initalize");
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        EXPECT_TRUE(s.endings.empty());
        EXPECT_FALSE(s.w->isVisible());
        // A failed start writes no settings file.
        EXPECT_FALSE(QFile::exists(Settings::filePath()));
        if (!row.decoder) {
            // Only with the fake is its trace meaningful: init alone, no free.
            EXPECT_EQ(s.fake.trace(), "init"); // no free, nothing opened
        }
    }
}

// The folder of a picked file is kept as soon as it is picked, not only at the end.
TEST(Settings, PickedFolderIsKeptAtOnceAndADroppedFileCountsAsPicked) {
    WindowFixture s;
    ASSERT_TRUE(s.w->start(QString()));
    QTemporaryDir first;
    QTemporaryDir second;
    // Picking through the dialog saves the folder at once, not at exit.
    s.openTrack(first.filePath("a.mp3"));
    EXPECT_EQ(savedDirectory(), first.path());

    // The name is passed as bytes, as a dropped file would be; the current track is closed before
    // the new one opens and plays.
    s.w->openPickedFile(QFile::encodeName(second.filePath("b.mp3")));
    EXPECT_EQ(s.fake.trace({"close", "open", "play"}),
              "close open(" + second.filePath("b.mp3").toStdString() + ") play");
    EXPECT_EQ(s.w->folder(), QFile::encodeName(second.path()));
    EXPECT_EQ(savedDirectory(), second.path());
    s.dialog->answers.push_back(std::nullopt);
    s.button("openButton")->click();
    // The next open dialog offers the dropped file, so dropped counts as picked.
    EXPECT_EQ(s.dialog->offered.back(), second.filePath("b.mp3"));
}

// A settings path that is not a regular file neither blocks start-up nor is written to.
TEST(Settings, SettingsFileThatIsNotARegularFileIsLeftAlone) {
    WindowFixture s;
    QDir().mkpath(QFileInfo(Settings::filePath()).absolutePath());
    // A FIFO in place of the settings file; reading it must not block start.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Settings::filePath()).constData(), 0600), 0);
    ASSERT_TRUE(s.w->start(QString()));
    EXPECT_NE(s.w->folder(), QFile::encodeName(QCoreApplication::applicationDirPath()));
    s.w->close();
    EXPECT_EQ(s.endings, std::vector<int>{0});
    // Close does not replace the FIFO with a regular file.
    EXPECT_FALSE(QFileInfo(Settings::filePath()).isFile());
}

// Playback that cannot start for want of a sound device is explained once a run; the player's
// own state and calls stay as for any failed play.
TEST(NoSound, FailedPlayIsExplainedOnceARun) {
    WindowFixture s;
    ASSERT_TRUE(s.w->start(QString()));
    // From here on play fails as if no sound device were there.
    s.fake.result("play", 0);
    // With no track open, no box may appear.
    s.player().play(); // no track: nothing to explain
    s.openTrack();
    // The box arrives asynchronously, so the test waits up to 10 s for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.boxes.count == 1; }, 10000));
    s.player().play();
    s.player().toggleRepeat();
    s.player().poll();
    // Long enough for a second box, had one been posted, to be answered and counted.
    QTest::qWait(100); // a second box would be on its way now
    const SeenBox& seen = s.boxes;
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.title, "zemplay");
    EXPECT_TRUE(seen.text.contains("sound"));
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    // After the failed play, polling is off.
    EXPECT_FALSE(s.player().polling());
}

TEST(About, VersionBoxShowsTheLibraryVersion) {
    WindowFixture s;
    // The box text must match aboutText built from this version number.
    s.fake.version = 205;
    s.w->start(QString());
    s.action(QStringLiteral("Version(&A)"))->trigger();
    const SeenBox& seen = s.boxes;
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.title, "zemplay");
    EXPECT_EQ(seen.text, aboutText(205));
    EXPECT_EQ(seen.icon, QMessageBox::Information);
}

} // namespace
