#include "AboutText.h"
#include "LibraryDecoder.h"
#include "ShellFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void saveDirectory(const QString& folder) {
    QSettings store(Settings::filePath(), QSettings::IniFormat);
    store.setValue("Setting/Directory", folder);
}

QString savedDirectory() {
    return QSettings(Settings::filePath(), QSettings::IniFormat)
        .value("Setting/Directory")
        .toString();
}

TEST(Startup, DecoderIsStartedThenAskedForItsVolume) {
    const struct {
        int32_t volume;
        int slider;
        const char* calls;
    } table[] = {
        {100, 100, "init setFftWindow(3) getVolume"},
        {40, 40, "init setFftWindow(3) getVolume setVolume(40,40)"},
        {0, 0, "init setFftWindow(3) getVolume setVolume(0,0)"},
        {101, 100, "init setFftWindow(3) getVolume"},
        {-1, 100, "init setFftWindow(3) getVolume"},
        {65536 + 40, 100, "init setFftWindow(3) getVolume"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.volume);
        Shell s;
        s.fake.volume = row.volume;
        s.w->Form_Load(QString());
        EXPECT_EQ(s.w->hscVolume->value(), row.slider);
        EXPECT_EQ(s.fake.trace(), row.calls);
        EXPECT_TRUE(s.exits.empty());
    }
}

TEST(Startup, SavedFolderBecomesCurrent) {
    Shell s;
    QTemporaryDir saved;
    saveDirectory(saved.path());
    s.w->Form_Load(QString());
    EXPECT_EQ(QDir::currentPath(), QDir(saved.path()).canonicalPath());
}

TEST(Startup, MissingFolderIsIgnoredAndNoSettingMeansTheProgramsFolder) {
    {
        Shell s;
        QString gone;
        {
            QTemporaryDir dir;
            gone = dir.path();
        }
        saveDirectory(gone);
        const QString before = QDir::currentPath();
        s.w->Form_Load(QString());
        EXPECT_EQ(QDir::currentPath(), before);
        EXPECT_TRUE(s.exits.empty());
    }
    {
        Shell s;
        s.w->Form_Load(QString());
        EXPECT_EQ(QDir::currentPath(),
                  QDir(QCoreApplication::applicationDirPath()).canonicalPath());
    }
}

TEST(Startup, CommandLineFileOpensAndPlaysBeforeTheWindowShows) {
    Shell s;
    s.fake.openTitle = "Song";
    s.fake.openLength = 90;
    // Taken whole: blanks and quotes stay.
    const QString line = QStringLiteral("\"/music/a b.mp3\" x");
    s.w->Form_Load(line);
    EXPECT_EQ(s.fake.trace({"open", "play"}), "open(\"/music/a b.mp3\" x) play");
    EXPECT_FALSE(s.w->isVisible());
    EXPECT_TRUE(s.w->Timer1->isActive());
    EXPECT_EQ(s.w->txtTitle->text(), "Song");
    EXPECT_EQ(s.w->st.sFileName, line);

    Shell none;
    none.w->Form_Load(QString());
    EXPECT_EQ(none.fake.count("open"), 0);
    EXPECT_EQ(none.w->txtTitle->text(), "Welcome to zemplay");
}

TEST(Shutdown, QuitSavesTheFolderClosesTheTrackThenFreesAndEnds) {
    const struct {
        const char* name;
        bool opened;
        std::function<void(frmMain&)> quit;
        const char* calls;
    } table[] = {
        {"Quit item, playing", true, [](frmMain& w) { w.Mn_qit->trigger(); }, "close free"},
        {"close box, playing", true, [](frmMain& w) { w.close(); }, "close free"},
        {"Quit item, nothing open", false, [](frmMain& w) { w.Mn_qit_Click(); }, "free"},
        {"unload, nothing open", false, [](frmMain& w) { w.Form_Unload(); }, "free"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Shell s;
        s.w->Form_Load(QString());
        s.w->show();
        if (row.opened)
            s.openTrack();
        s.fake.clear();
        QTemporaryDir picked;
        QDir::setCurrent(picked.path());
        // The settings are on disk by the time the track is closed.
        QString savedWhenClosing;
        s.fake.beforeCall = [&](const FakeDecoder::Call& c) {
            if (c.name == "free")
                savedWhenClosing = savedDirectory();
        };

        row.quit(*s.w);
        EXPECT_EQ(s.fake.trace(), row.calls);
        EXPECT_EQ(s.exits, std::vector<int>{0});
        EXPECT_EQ(savedWhenClosing, QDir::currentPath());
        EXPECT_EQ(savedDirectory(), QDir(picked.path()).canonicalPath());
    }
}

TEST(Startup, LibraryThatCannotStartEndsTheProgramUnseenAndUnsaved) {
    LibraryDecoder missing({"/nonexistent/libvbmp3.so"});
    const struct {
        const char* name;
        Decoder* decoder;
    } table[] = {{"init returns 0", nullptr}, {"library missing", &missing}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Shell s(row.decoder);
        s.fake.result("init", 0);
        SeenBox seen;
        {
            BoxCloser closer(seen);
            s.w->Form_Load(QStringLiteral("/music/a.mp3"));
        }
        EXPECT_EQ(seen.count, 1);
        EXPECT_EQ(seen.title, "zemplay");
        EXPECT_EQ(seen.text, "Can't Initalize");
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        ASSERT_EQ(s.exits.size(), 1u);
        EXPECT_NE(s.exits[0], 0);
        EXPECT_FALSE(s.w->isVisible());
        EXPECT_FALSE(QFile::exists(Settings::filePath()));
        if (!row.decoder) {
            EXPECT_EQ(s.fake.trace(), "init"); // no free, nothing opened
        }
    }
}

TEST(About, VersionBoxShowsTheLibraryVersion) {
    Shell s;
    s.fake.version = 205;
    s.w->Form_Load(QString());
    SeenBox seen;
    {
        BoxCloser closer(seen);
        s.w->Mn_ver->trigger();
    }
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.title, "zemplay");
    EXPECT_EQ(seen.text, aboutText(205));
    EXPECT_EQ(seen.icon, QMessageBox::Information);
}

} // namespace
