// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real program and library: a file named on the command line plays to its end through
// SDL's disk driver, and ending the program (SIGTERM, as at log-out) saves the setting.
#include "HeardAudio.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <vector>

namespace {

struct Session {
    QTemporaryDir work;
    QString output = work.filePath("heard.raw");
    QProcessEnvironment env = programEnvironment(output, work.filePath("config"));
    QProcess program;

    Session() {
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        endWithTest(program);
    }

    void start(const QStringList& arguments) {
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(ZEMPLAY_PROGRAM), arguments);
        ASSERT_TRUE(program.waitForStarted());
    }

    // Waits until as many samples were heard as expected, then a little more.
    void hear(size_t samples) {
        // The tracks are 1 s; the limit only keeps a broken build from hanging.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (heardFrom(output).size() < samples && std::chrono::steady_clock::now() < limit &&
               program.state() == QProcess::Running)
            QThread::msleep(20);
        ASSERT_EQ(program.state(), QProcess::Running);
        QThread::msleep(300); // whatever follows the track
    }

    void endBySignal() {
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    void saveFolder(const QString& folder) {
        QSettings store(work.filePath("config/zemplay/zemplay.conf"), QSettings::IniFormat);
        store.setValue("Setting/Directory", folder);
    }

    QString savedFolder() const {
        const QSettings saved(work.filePath("config/zemplay/zemplay.conf"), QSettings::IniFormat);
        return QDir(saved.value("Setting/Directory").toString()).canonicalPath();
    }
};

bool programRunning(QProcess& program) {
    return program.state() == QProcess::Running;
}

void expectHeard(const std::vector<int16_t>& heard, const std::vector<int16_t>& expected) {
    ASSERT_GE(heard.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(heard[i], expected[i]) << "sample " << i;
    EXPECT_TRUE(std::all_of(heard.begin() + std::ptrdiff_t(expected.size()), heard.end(),
                            [](int16_t s) { return s == 0; }));
}

TEST(EndToEnd, CommandLineFilePlaysToTheEndAndQuittingSavesTheFolder) {
    const QString track = QStringLiteral(ZEMPLAY_FIXTURE_DIR "/extensible.wav");
    const std::vector<int16_t> expected = reference(track);
    ASSERT_FALSE(expected.empty());

    Session run;
    const QString home = run.work.filePath("home");
    QDir().mkpath(home);
    run.env.insert("HOME", home);
    run.start({track});
    run.hear(expected.size());
    run.endBySignal();
    expectHeard(heardFrom(run.output), expected);

    // No setting before: the home folder (there is no Music folder), never the program's own.
    EXPECT_EQ(run.savedFolder(), QDir(home).canonicalPath());
}

// The first start with a file it cannot open says so, and the window comes up as always.
TEST(EndToEnd, AFirstStartWithAFileThatCannotBeOpenedSaysSoAndShowsTheWindow) {
    Session run;
    QTemporaryDir start;
    run.program.setProcessChannelMode(QProcess::SeparateChannels);
    run.program.setWorkingDirectory(start.path());
    run.start({QStringLiteral("gone.mp3")});
    QByteArray errors;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const QByteArray said =
        "zemplay: cannot open " + QFile::encodeName(start.path()) + "/gone.mp3: no such file\n";
    while (!errors.contains(said) && std::chrono::steady_clock::now() < limit &&
           programRunning(run.program)) {
        run.program.waitForReadyRead(100);
        errors += run.program.readAllStandardError();
    }
    // Said once, by the window, in the library's words.
    EXPECT_EQ(errors.count("cannot open"), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(said)) << errors.toStdString();
    // It never moves its working folder: the drive it was started from can be unmounted.
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(run.program.processId())),
              QDir(start.path()).canonicalPath());
    run.endBySignal();
    EXPECT_TRUE(heardFrom(run.output).empty());
}

// A relative name is a file in the folder the program was started from, even when the saved
// folder holds one of the same name; a name that looks like a toolkit option is a name.
TEST(EndToEnd, RelativeNameIsReadInTheStartFolderAndIsNeverAnOption) {
    const QString track = QStringLiteral(ZEMPLAY_FIXTURE_DIR "/extensible.wav");
    const std::vector<int16_t> expected = reference(track);
    ASSERT_FALSE(expected.empty());

    Session run;
    QTemporaryDir start;
    QTemporaryDir saved;
    ASSERT_TRUE(QFile::copy(track, start.filePath("-reverse")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZEMPLAY_FIXTURE_DIR "/mono_u8.wav"),
                            saved.filePath("-reverse")));
    run.saveFolder(saved.path());
    run.program.setWorkingDirectory(start.path());
    run.start({QStringLiteral("-reverse")});
    run.hear(expected.size());
    run.endBySignal();
    expectHeard(heardFrom(run.output), expected);
    // The saved folder still became current, and so is kept.
    EXPECT_EQ(run.savedFolder(), QDir(saved.path()).canonicalPath());
}

TEST(EndToEnd, WithoutADisplayNothingPlaysAndTheProgramSaysSo) {
    Session run;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        run.env.remove(name);
    run.program.setProcessChannelMode(QProcess::SeparateChannels);
    run.start({QStringLiteral(ZEMPLAY_FIXTURE_DIR "/extensible.wav")});
    ASSERT_TRUE(run.program.waitForFinished(10000));
    EXPECT_EQ(run.program.exitCode(), 1);
    EXPECT_TRUE(run.program.readAllStandardError().contains("no display"));
    EXPECT_TRUE(heardFrom(run.output).empty());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
