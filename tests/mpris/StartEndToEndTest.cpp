// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's start, seen from a second terminal and the desktop: what a start that
// cannot play or only asks for help does to a running player (nothing), names made of any
// bytes, the working folder, and one player per session claimed before any sound.
#include "BusTools.h"
#include "ProgramRun.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

bool playerOnTheBus() {
    return playerctl({"status"}) == QLatin1String("Playing");
}

// One start of the program, its settings in the test's one folder. Arguments go through a
// shell's printf, so a name can hold any byte (QProcess would pass them as UTF-8 text).
struct Start : ProgramRun {
    explicit Start(const QString& config) { env = programEnvironment(output, config); }

    // argument: printf %b escapes (\0377 is the byte 0xFF); none for a start with no file.
    void run(const QString& folder, const std::optional<QString>& argument) {
        QStringList arguments{
            "-c", argument ? R"sh(exec "$0" "$(printf '%b' "$1")")sh" : R"sh(exec "$0")sh",
            QStringLiteral(ZEMPLAY_PROGRAM)};
        if (argument)
            arguments << *argument;
        ASSERT_TRUE(start(arguments, folder, QStringLiteral("/bin/sh")));
    }
};

class StartEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            << "run under dbus-run-session";
        first = makeTrack("a.wav", 440);
    }

    QString makeTrack(const QString& name, int hertz) {
        const QString path = tracks.filePath(name);
        QProcess::execute(QStringLiteral("sox"),
                          {"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", "20",
                           "sine", QString::number(hertz), "vol", "0.5"});
        return path;
    }

    // The first player, playing `first`, with its folder elsewhere.
    std::unique_ptr<Start> startPlayer() {
        auto player = std::make_unique<Start>(config.path());
        player->run(QDir::rootPath(), first);
        EXPECT_TRUE(waitFor(playerOnTheBus));
        EXPECT_TRUE(waitFor([&] { return heard(player->output, first); }));
        return player;
    }

    QString url() { return playerctl({"metadata", "xesam:url"}); }

    QTemporaryDir tracks;
    QTemporaryDir config;
    QString first;
};

// Help and version as GNU programs give them, whatever runs; every other command line is a
// file or folder name, and one that cannot be opened is said and changes nothing.
TEST_F(StartEndToEnd, HelpVersionAndUnopenableFilesLeaveTheRunningPlayerAlone) {
    const auto player = startPlayer();
    const QString firstUrl = url();
    QFile::copy(first, tracks.filePath("-V")); // a file of that name is played
    QDir(tracks.path()).mkdir("no tracks");
    QFile(tracks.filePath("empty.mp3")).open(QIODevice::WriteOnly);
    {
        QFile picture(tracks.filePath("picture.mp3"));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        // A JPEG's start: SOI, then a JFIF APP0 segment.
        picture.write(
            QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) +
            QByteArray(4000, '\x55'));
    }

    const struct {
        QString argument;
        int exitCode;
        QString out;    // how stdout starts
        QString errors; // what stderr holds
        bool handedOver;
    } table[] = {
        {"--version", 0, "zemplay 0.06\nlibvbmp3.so ", "", false},
        {"--help", 0, "Usage: zemplay", "", false},
        {"-h", 0, "Usage: zemplay", "", false},
        {"gone.mp3", 1, "",
         "zemplay: cannot open " + tracks.filePath("gone.mp3") + ": no such file\n", false},
        {"--help x", 1, "", "zemplay: cannot open " + tracks.filePath("--help x") + ": ", false},
        // A folder is the tracks in it; with none, nothing is handed over.
        {"no tracks", 1, "",
         "zemplay: cannot open " + tracks.filePath("no tracks") + ": nothing to play\n", false},
        // Files the library itself refuses: the reason is the library's.
        {"empty.mp3", 1, "", tracks.filePath("empty.mp3") + ": empty file\n", false},
        {"picture.mp3", 1, "", tracks.filePath("picture.mp3") + ": not a sound file", false},
        {"-V", 0, "", "", true}, // last: the player now plays it
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.argument.toStdString());
        Start start(config.path());
        start.run(tracks.path(), row.argument);
        ASSERT_TRUE(start.ended());
        EXPECT_EQ(start.program.exitCode(), row.exitCode);
        const QString out = start.out();
        EXPECT_TRUE(row.out.isEmpty() ? out.isEmpty() : out.startsWith(row.out))
            << out.toStdString();
        const QString errors = start.errors();
        EXPECT_TRUE(row.errors.isEmpty() ? errors.isEmpty() : errors.contains(row.errors))
            << errors.toStdString();
        EXPECT_TRUE(heardIn(start.output).empty());
        EXPECT_EQ(playerctl({"status"}), "Playing");
        if (row.handedOver)
            EXPECT_TRUE(waitFor([&] { return url() != firstUrl; }));
        else
            EXPECT_EQ(url(), firstUrl);
    }
    EXPECT_TRUE(player->program.state() == QProcess::Running);
}

// A name that is not UTF-8 plays from the command line and through a hand-over; the desktop is
// given its real bytes; the program never moves its working folder.
TEST_F(StartEndToEnd, NamesAreBytesAndTheWorkingFolderStays) {
    QDir(tracks.path()).mkdir("sub");
    const QByteArray bytesName = QFile::encodeName(tracks.path()) + "/sub/\xff\xfe.wav";
    // Copied by the shell, which keeps the bytes.
    const QStringList copy{"-c", R"sh(cp "$0" "$(printf '%b' "$1")")sh", first,
                           tracks.path() + "/sub/\\0377\\0376.wav"};
    ASSERT_EQ(QProcess::execute("/bin/sh", copy), 0);
    // Qt cannot name it to remove it.
    const auto removeFile = qScopeGuard([&] { ::unlink(bytesName.constData()); });

    auto player = std::make_unique<Start>(config.path());
    player->run(tracks.path(), QStringLiteral("sub/\\0377\\0376.wav"));
    ASSERT_TRUE(waitFor(playerOnTheBus));
    EXPECT_TRUE(waitFor([&] { return heard(player->output, first); }));
    EXPECT_EQ(url(), "file://" + QString::fromLatin1(bytesName.toPercentEncoding("/")));

    // Handed over by a relative name with "..": the same file, the same canonical address.
    const QString second = makeTrack("b.wav", 660);
    Start other(config.path());
    other.run(tracks.filePath("sub"), QStringLiteral("../b.wav"));
    ASSERT_TRUE(other.ended());
    EXPECT_EQ(other.program.exitCode(), 0) << other.errors().toStdString();
    EXPECT_TRUE(waitFor([&] { return heard(player->output, second); }));
    EXPECT_EQ(url(),
              "file://" + QString::fromLatin1(QFile::encodeName(second).toPercentEncoding("/")));

    // And a name that is not UTF-8 handed over.
    Start third(config.path());
    third.run(tracks.filePath("sub"), QStringLiteral("\\0377\\0376.wav"));
    ASSERT_TRUE(third.ended());
    EXPECT_EQ(third.program.exitCode(), 0) << third.errors().toStdString();
    EXPECT_TRUE(waitFor([&] {
        return url() == "file://" + QString::fromLatin1(bytesName.toPercentEncoding("/"));
    }));

    const QString cwd =
        QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(player->program.processId()));
    EXPECT_EQ(cwd, QDir(tracks.path()).canonicalPath());
}

// Started at the same moment: the session is claimed before any sound, so the starts that hand
// over are never heard.
TEST_F(StartEndToEnd, StartsThatHandOverAreNeverHeard) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<Start>> starts;
        for (int i = 0; i < 3; ++i)
            starts.push_back(std::make_unique<Start>(config.path()));
        for (auto& start : starts)
            start->run(tracks.path(), first);
        std::vector<Start*> ended;
        ASSERT_TRUE(waitFor([&] {
            ended.clear();
            for (auto& start : starts)
                if (start->ended(0))
                    ended.push_back(start.get());
            return ended.size() == 2;
        }));
        QThread::msleep(300);
        for (Start* start : ended) {
            EXPECT_EQ(start->program.exitCode(), 0) << start->errors().toStdString();
            EXPECT_TRUE(heardIn(start->output).empty());
        }
        EXPECT_EQ(playerctl({"status"}), "Playing");
        for (auto& start : starts)
            start.reset();
        EXPECT_TRUE(waitFor([] { return !playerOnTheBus(); }));
    }
}

} // namespace
