// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real program and library: a file named on the command line plays to its end through
// SDL's disk driver, and ending the program (SIGTERM, as at log-out) saves the setting.
#include "ProgramRun.h"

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
#include <cmath>
#include <csignal>
#include <cstring>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <vector>

namespace {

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

    ProgramRun run(QProcess::ForwardedChannels);
    const QString home = run.work.filePath("home");
    QDir().mkpath(home);
    run.env.insert("HOME", home);
    ASSERT_TRUE(run.start({track}));
    ASSERT_TRUE(run.hear(expected.size()));
    EXPECT_TRUE(run.endBySignal());
    expectHeard(heardFrom(run.output), expected);

    // No setting before: the home folder (there is no Music folder), never the program's own.
    EXPECT_EQ(run.savedFolder(), QDir(home).canonicalPath());
}

// Loudness saved on: a file named on the command line has its gain from the first sample, though
// the launcher plays it before the window has read its settings.
TEST(EndToEnd, LoudnessOnTheCommandLineFilesGainIsHeardFromTheFirstSample) {
    ProgramRun run(QProcess::ForwardedChannels);
    const QString track = run.work.filePath("gain.flac");
    ASSERT_EQ(QProcess::execute("flac", {"-s", "-T", "REPLAYGAIN_TRACK_GAIN=-6.00", "-o", track,
                                         QStringLiteral(ZEMPLAY_FIXTURE_DIR "/extensible.wav")}),
              0);
    const std::vector<int16_t> source = reference(track);
    ASSERT_FALSE(source.empty());
    {
        QSettings store(run.work.filePath("config/zemplay/zemplay.conf"), QSettings::IniFormat);
        store.setValue("Setting/Loudness", true);
    }
    ASSERT_TRUE(run.start({track}));
    ASSERT_TRUE(run.hear(source.size()));
    EXPECT_TRUE(run.endBySignal());
    const std::vector<int16_t> heard = heardFrom(run.output);
    // The first 10 ms, at 44.1 kHz stereo, against the source 6 dB down.
    const size_t first = 2 * 441;
    ASSERT_GE(heard.size(), first);
    double heardEnergy = 0;
    double sourceEnergy = 0;
    for (size_t i = 0; i < first; ++i) {
        heardEnergy += double(heard[i]) * heard[i];
        sourceEnergy += double(source[i]) * source[i];
    }
    ASSERT_GT(sourceEnergy, 0);
    EXPECT_NEAR(10 * std::log10(heardEnergy / sourceEnergy), -6.0, 0.1);
}

// The first start with a file it cannot open says so, and the window comes up as always.
TEST(EndToEnd, AFirstStartWithAFileThatCannotBeOpenedSaysSoAndShowsTheWindow) {
    QTemporaryDir start;
    QFile(start.filePath("empty.mp3")).open(QIODevice::WriteOnly);
    {
        QFile picture(start.filePath("picture.mp3"));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        // A JPEG's start: SOI, then a JFIF APP0 segment.
        picture.write(
            QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) +
            QByteArray(4000, '\x55'));
    }
    const struct {
        const char* name;
        const char* reason; // how the library's reason starts
    } table[] = {
        {"gone.mp3", "no such file\n"},
        {"empty.mp3", "empty file\n"},
        {"picture.mp3", "not a sound file"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        ProgramRun run;
        ASSERT_TRUE(run.start({QString::fromLatin1(row.name)}, start.path()));
        const QString said = "zemplay: cannot open " + start.filePath(row.name) + ": " + row.reason;
        EXPECT_TRUE(run.says(said)) << run.errors().toStdString();
        // Said once, by the window, in the library's words.
        EXPECT_EQ(run.errors().count("cannot open"), 1) << run.errors().toStdString();
        // It never moves its working folder: the drive it was started from can be unmounted.
        EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(run.program.processId())),
                  QDir(start.path()).canonicalPath());
        EXPECT_TRUE(run.endBySignal());
        EXPECT_TRUE(heardFrom(run.output).empty());
    }
}

// A relative name is a file in the folder the program was started from, even when the saved
// folder holds one of the same name; a name that looks like a toolkit option is a name.
TEST(EndToEnd, RelativeNameIsReadInTheStartFolderAndIsNeverAnOption) {
    const QString track = QStringLiteral(ZEMPLAY_FIXTURE_DIR "/extensible.wav");
    const std::vector<int16_t> expected = reference(track);
    ASSERT_FALSE(expected.empty());

    ProgramRun run(QProcess::ForwardedChannels);
    QTemporaryDir start;
    QTemporaryDir saved;
    ASSERT_TRUE(QFile::copy(track, start.filePath("-reverse")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZEMPLAY_FIXTURE_DIR "/mono_u8.wav"),
                            saved.filePath("-reverse")));
    run.saveFolder(saved.path());
    ASSERT_TRUE(run.start({QStringLiteral("-reverse")}, start.path()));
    ASSERT_TRUE(run.hear(expected.size()));
    EXPECT_TRUE(run.endBySignal());
    expectHeard(heardFrom(run.output), expected);
    // The saved folder still became current, and so is kept.
    EXPECT_EQ(run.savedFolder(), QDir(saved.path()).canonicalPath());
}

TEST(EndToEnd, WithoutADisplayNothingPlaysAndTheProgramSaysSo) {
    ProgramRun run;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        run.env.remove(name);
    ASSERT_TRUE(run.start({QStringLiteral(ZEMPLAY_FIXTURE_DIR "/extensible.wav")}));
    ASSERT_TRUE(run.ended(10000));
    EXPECT_EQ(run.program.exitCode(), 1);
    EXPECT_TRUE(run.errors().contains("no display"));
    EXPECT_TRUE(heardFrom(run.output).empty());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
