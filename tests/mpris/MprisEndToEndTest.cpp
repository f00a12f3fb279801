// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The real program and library on a private session bus: playerctl drives it as the desktop's
// media keys would, and a second start hands its file to the first. Without a session bus,
// every start is its own player.
#include "BusTools.h"
#include "ProgramRun.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>
#include <memory>
#include <sndfile.h>
#include <vector>

namespace {

// Long enough to pause, seek and hand over in; each its own tone, so it can be told by ear.
QString makeTone(const QTemporaryDir& folder, const QString& name, int hertz) {
    const QString path = folder.filePath(name);
    QProcess::execute(QStringLiteral("sox"),
                      {"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth", "20",
                       "sine", QString::number(hertz), "vol", "0.5"});
    return path;
}

// Each test's program, started as every end-to-end test starts it.
using Player = ProgramRun;

bool onTheBus() {
    return runTool(QStringLiteral("playerctl"), {"--list-all"}).split('\n').contains("zemplay");
}

class MprisEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            << "run under dbus-run-session";
        a = makeTone(tracks, "a.wav", 440);
        b = makeTone(tracks, "b track.wav", 660);
    }
    QTemporaryDir tracks;
    QString a;
    QString b;
};

TEST_F(MprisEndToEnd, PlayerctlDrivesTheProgram) {
    Player run;
    ASSERT_TRUE(run.start({a}));
    ASSERT_TRUE(waitFor(onTheBus));
    EXPECT_TRUE(waitFor([] { return playerctl({"status"}) == "Playing"; }));
    EXPECT_EQ(playerctl({"metadata", "--format", "{{xesam:title}}|{{xesam:url}}|{{mpris:length}}"}),
              "a.wav|" + QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded) + "|20000000");

    struct Step {
        QStringList command;
        QStringList read;
        QString expected;
    };
    for (const Step& step :
         {Step{{"pause"}, {"status"}, "Paused"}, Step{{"play"}, {"status"}, "Playing"},
          Step{{"play-pause"}, {"status"}, "Paused"}, Step{{"play-pause"}, {"status"}, "Playing"},
          Step{{"volume", "0.4"}, {"volume"}, "0.400000"},
          Step{{"volume", "1.0"}, {"volume"}, "1.000000"},
          Step{{"loop", "Track"}, {"loop"}, "Track"}, Step{{"loop", "None"}, {"loop"}, "None"},
          Step{{"stop"}, {"status"}, "Stopped"}, Step{{"play"}, {"status"}, "Playing"}}) {
        playerctl(step.command);
        EXPECT_TRUE(waitFor([&] { return playerctl(step.read) == step.expected; }, 5000))
            << step.command.join(' ').toStdString() << ": " << playerctl(step.read).toStdString();
    }

    playerctl({"position", "12"});
    const double position = playerctl({"position"}).toDouble();
    EXPECT_GE(position, 12.0);
    EXPECT_LE(position, 14.0);

    // Opened as if picked in the open dialog: it plays, and its folder is kept.
    playerctl({"open", QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(waitFor([&] {
        return playerctl({"metadata", "xesam:url"}) ==
               QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded);
    }));
    EXPECT_EQ(playerctl({"status"}), "Playing");
    EXPECT_TRUE(waitFor([&] { return heard(run.output, b); }));

    // Quit answers, then ends the program as Menu → Quit does (this playerctl has no quit).
    EXPECT_EQ(
        QProcess::execute(QStringLiteral("dbus-send"),
                          {"--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.zemplay",
                           "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Quit"}),
        0);
    ASSERT_TRUE(run.program.waitForFinished(10000));
    EXPECT_EQ(run.program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.program.exitCode(), 0);
    EXPECT_EQ(run.savedFolder(), QDir(tracks.path()).canonicalPath());
}

QString gdbusPlayer(const QStringList& arguments) {
    return runTool(QStringLiteral("gdbus"),
                   QStringList{"call", "--session", "--dest", "org.mpris.MediaPlayer2.zemplay",
                               "--object-path", "/org/mpris/MediaPlayer2", "--method"} +
                       arguments);
}

// The position is the library's clock read at that moment, not the last whole second polled;
// the length is exact however short; a client cycling the loop through "Playlist" loops the
// queue; a rate of 0 pauses.
TEST_F(MprisEndToEnd, PositionLengthLoopAndRateAsClientsUseThem) {
    const QString shortTrack = tracks.filePath("short.wav");
    QProcess::execute(QStringLiteral("sox"), {"-R", "-n", "-r", "44100", "-c", "2", "-b", "16",
                                              shortTrack, "synth", "0.8", "sine", "330"});
    Player run;
    ASSERT_TRUE(run.start({a}));
    ASSERT_TRUE(waitFor(onTheBus));
    ASSERT_TRUE(waitFor([] { return playerctl({"status"}) == "Playing"; }));

    playerctl({"position", "12"});
    const double justAfter = playerctl({"position"}).toDouble();
    EXPECT_GE(justAfter, 12.0);
    EXPECT_LT(justAfter, 12.9);
    QElapsedTimer since;
    since.start();
    // It moves on with playback, and no faster than the clock.
    double later = justAfter;
    EXPECT_TRUE(waitFor([&] {
        later = playerctl({"position"}).toDouble();
        return later - justAfter > 0.2;
    })) << justAfter
        << " then " << later;
    EXPECT_LT(later - justAfter, double(since.elapsed()) / 1000 + 0.5)
        << justAfter << " then " << later;

    for (const char* loop : {"Playlist", "None", "Playlist"}) {
        playerctl({"loop", loop});
        const QString expected = QLatin1String(loop);
        EXPECT_TRUE(waitFor([&] { return playerctl({"loop"}) == expected; }, 5000)) << loop;
    }
    EXPECT_EQ(gdbusPlayer({"org.freedesktop.DBus.Properties.Set", "org.mpris.MediaPlayer2.Player",
                           "Rate", "<0.0>"}),
              "()");
    EXPECT_TRUE(waitFor([] { return playerctl({"status"}) == "Paused"; }, 5000));
    // Paused, the clock stands once the device's buffer has been heard.
    QThread::msleep(300);
    const double paused = playerctl({"position"}).toDouble();
    QThread::msleep(300);
    EXPECT_DOUBLE_EQ(playerctl({"position"}).toDouble(), paused);

    playerctl({"open", QUrl::fromLocalFile(shortTrack).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(waitFor([&] {
        return playerctl({"metadata", "mpris:length"}) == "800000";
    })) << playerctl({"metadata", "mpris:length"}).toStdString();
}

// `zemplay 1.wav 2.wav 3.wav 4.wav`: the whole text names nothing, so the four are the queue and
// play in turn, each heard from its first sample; the last one's end ends playback. The
// desktop's Previous and Next then move through them, and CanGoNext says where that ends.
TEST_F(MprisEndToEnd, SeveralNamesPlayInTurnAndTheDesktopMovesThroughThem) {
    QStringList names;
    QStringList paths;
    for (int i = 1; i <= 4; ++i) {
        names.append(QStringLiteral("%1.wav").arg(i));
        paths.append(tracks.filePath(names.last()));
        QProcess::execute(QStringLiteral("sox"),
                          {"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", paths.last(), "synth",
                           "1.5", "sine", QString::number(200 + 150 * i), "vol", "0.5"});
    }
    const auto url = [&](int i) {
        return QUrl::fromLocalFile(paths[i]).toString(QUrl::FullyEncoded);
    };
    const auto canGoNext = [] {
        return gdbusPlayer(
            {"org.freedesktop.DBus.Properties.Get", "org.mpris.MediaPlayer2.Player", "CanGoNext"});
    };
    Player run;
    run.start(names, tracks.path());
    ASSERT_TRUE(waitFor(onTheBus));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(waitFor([&] { return heard(run.output, paths[i]); })) << i + 1;
    EXPECT_TRUE(waitFor([] { return playerctl({"status"}) == "Stopped"; }));
    EXPECT_EQ(playerctl({"metadata", "xesam:url"}), url(3));
    EXPECT_EQ(canGoNext(), "(<false>,)");

    playerctl({"previous"});
    EXPECT_TRUE(waitFor([&] { return playerctl({"metadata", "xesam:url"}) == url(2); }));
    EXPECT_TRUE(waitFor([] { return playerctl({"status"}) == "Playing"; }));
    EXPECT_EQ(canGoNext(), "(<true>,)");
    playerctl({"next"});
    EXPECT_TRUE(waitFor([&] { return playerctl({"metadata", "xesam:url"}) == url(3); }));
    EXPECT_TRUE(waitFor([&] { return canGoNext() == "(<false>,)"; }));
    playerctl({"previous"});
    EXPECT_TRUE(waitFor([&] { return playerctl({"metadata", "xesam:url"}) == url(2); }));
    playerctl({"previous"});
    EXPECT_TRUE(waitFor([&] { return playerctl({"metadata", "xesam:url"}) == url(1); }));
    EXPECT_TRUE(run.running());
}

// With the loop on "Track" the library turns back at the end by itself: the position wraps to
// the start, the desktop is told with Seeked, and the track never stops.
TEST_F(MprisEndToEnd, ALoopingTrackWrapsAndSaysSeeked) {
    const QString loop = tracks.filePath("loop.wav");
    QProcess::execute(QStringLiteral("sox"), {"-R", "-n", "-r", "44100", "-c", "2", "-b", "16",
                                              loop, "synth", "2", "sine", "330"});
    QProcess monitor;
    endWithTest(monitor);
    monitor.start(QStringLiteral("dbus-monitor"),
                  {"--session", "type='signal',interface='org.mpris.MediaPlayer2.Player',"
                                "member='Seeked'"});
    ASSERT_TRUE(monitor.waitForStarted());
    QByteArray seen;
    const auto seeked = [&] {
        monitor.waitForReadyRead(50);
        seen += monitor.readAllStandardOutput();
        return seen.contains("member=Seeked");
    };
    Player run;
    ASSERT_TRUE(run.start({loop}));
    ASSERT_TRUE(waitFor(onTheBus));
    ASSERT_TRUE(waitFor([] { return playerctl({"status"}) == "Playing"; }));
    playerctl({"loop", "Track"});
    ASSERT_TRUE(waitFor([] { return playerctl({"loop"}) == "Track"; }, 5000));
    EXPECT_FALSE(seeked()) << seen.toStdString();

    // Past the end: still playing, somewhere in a later pass, and Seeked was sent at the turn.
    EXPECT_TRUE(waitFor(seeked, 6000)) << seen.toStdString();
    EXPECT_EQ(playerctl({"status"}), "Playing");
    EXPECT_LT(playerctl({"position"}).toDouble(), 2.0);
    monitor.kill();
    monitor.waitForFinished(5000);
}

// Eleven hours of silence at the lowest rate, written sparse: a header, then a hole.
QString makeLongSilence(const QTemporaryDir& folder, int seconds) {
    const QString path = folder.filePath("book.wav");
    const quint32 rate = 1000, bytes = quint32(seconds) * rate * 2;
    QByteArray header("RIFF");
    const auto put = [&header](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            header.append(char((value >> (8 * i)) & 0xff));
    };
    put(36 + bytes, 4);
    header.append("WAVEfmt ");
    for (const auto& [value, size] :
         {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {rate, 4}, {rate * 2, 4}, {2u, 2}, {16u, 2}})
        put(value, size);
    header.append("data");
    put(bytes, 4);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size() ||
        !file.resize(header.size() + bytes))
        return {};
    return path;
}

// Past 9 h 6 min, SetPosition and Seek still reach every second.
TEST_F(MprisEndToEnd, LongTrackIsReachedPastTheBarsRange) {
    const QString book = makeLongSilence(tracks, 39601);
    ASSERT_FALSE(book.isEmpty());
    Player run;
    ASSERT_TRUE(run.start({book}));
    ASSERT_TRUE(waitFor(onTheBus));
    ASSERT_TRUE(waitFor([] { return playerctl({"status"}) == "Playing"; }));
    EXPECT_EQ(playerctl({"metadata", "mpris:length"}), "39601000000");
    const QString track = playerctl({"metadata", "mpris:trackid"});
    struct Step {
        QStringList call;
        double expected;
    };
    for (const Step& step :
         {Step{{"org.mpris.MediaPlayer2.Player.SetPosition", track, "39590000000"}, 39590},
          Step{{"org.mpris.MediaPlayer2.Player.Seek", "int64 -3600000000"}, 35990},
          Step{{"org.mpris.MediaPlayer2.Player.SetPosition", track, "32769000000"}, 32769},
          Step{{"org.mpris.MediaPlayer2.Player.Seek", "6820000000"}, 39589}}) {
        EXPECT_EQ(gdbusPlayer(step.call), "()");
        const double position = playerctl({"position"}).toDouble();
        EXPECT_GE(position, step.expected) << step.call.join(' ').toStdString();
        EXPECT_LT(position, step.expected + 1.5) << step.call.join(' ').toStdString();
    }
}

// What the desktop shows beside the title: the album, the track number and the embedded cover,
// saved where the desktop can load it.
TEST_F(MprisEndToEnd, PlayerctlReadsAlbumTrackNumberAndCover) {
    const QString cover = tracks.filePath("picture.jpg");
    const QString song = tracks.filePath("tagged song.mp3");
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                           "color=c=green:s=16x16", "-frames:v", "1", cover}),
              0);
    ASSERT_EQ(QProcess::execute("lame", {"--quiet", "--tt", "Tagged", "--tl", "Ünïcode Album",
                                         "--tn", "5/11", "--ti", cover, a, song}),
              0);
    Player run;
    run.env.insert("XDG_CACHE_HOME", run.work.filePath("cache"));
    ASSERT_TRUE(run.start({song}));
    ASSERT_TRUE(waitFor(onTheBus));
    EXPECT_TRUE(waitFor([] { return playerctl({"status"}) == "Playing"; }));
    // The first read has the tags read; they come a moment later.
    EXPECT_TRUE(waitFor([] {
        return playerctl({"metadata", "--format", "{{xesam:album}}|{{xesam:trackNumber}}"}) ==
               "Ünïcode Album|5";
    }));
    const QUrl art(playerctl({"metadata", "mpris:artUrl"}));
    ASSERT_TRUE(art.isLocalFile()) << art.toString().toStdString();
    EXPECT_EQ(QFileInfo(art.toLocalFile()).absolutePath(),
              QDir(run.work.filePath("cache/zemplay/covers")).absolutePath());
    QFile saved(art.toLocalFile());
    QFile picture(cover);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly) && picture.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), picture.readAll());
}

// The program without its tags module, which a broken installation may lack: it plays, the
// desktop gets all but the album, the track number and the embedded cover, and it says why,
// once, however many tracks the desktop asks about.
TEST_F(MprisEndToEnd, WithoutTheTagsModuleThePlayerPlaysAndSaysSoOnce) {
    QTemporaryDir installed;
    const QString built = QFileInfo(QStringLiteral(ZEMPLAY_PROGRAM)).absolutePath();
    for (const char* part : {"zemplay", "libvbmp3.so", "libzemplay_window.so"})
        ASSERT_TRUE(QFile::copy(built + u'/' + QLatin1String(part),
                                installed.filePath(QLatin1String(part))))
            << part;
    const QString song = tracks.filePath("tagged.mp3");
    ASSERT_EQ(QProcess::execute(
                  "lame", {"--quiet", "--tt", "Tagged", "--tl", "Album", "--tn", "5", a, song}),
              0);
    Player run;
    run.env.remove("LD_LIBRARY_PATH");
    ASSERT_TRUE(run.start({song}, QString(), installed.filePath("zemplay")));
    ASSERT_TRUE(waitFor(onTheBus));
    EXPECT_TRUE(waitFor([] { return playerctl({"status"}) == "Playing"; }));
    EXPECT_EQ(playerctl({"metadata", "--format", "{{xesam:title}}|{{xesam:album}}"}), "Tagged|");

    playerctl({"open", QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(waitFor([&] {
        return playerctl({"metadata", "xesam:url"}) ==
               QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded);
    }));
    EXPECT_TRUE(waitFor([&] { return heard(run.output, b); }));
    EXPECT_EQ(playerctl({"status"}), "Playing");
    EXPECT_TRUE(run.running());
    const QStringList lines = run.errors().split('\n').filter("zemplay:");
    EXPECT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(
        lines.value(0).startsWith("zemplay: album, track number and embedded cover are off: "))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.value(0).contains("libzemplay-tags.so")) << lines.join('\n').toStdString();
}

// A second start, by a relative name in its own folder, hands its file over and ends; the first
// player plays it. A start with no file only brings the first one's window up.
TEST_F(MprisEndToEnd, ASecondStartHandsItsFileToTheFirst) {
    Player first;
    ASSERT_TRUE(first.start({a}));
    ASSERT_TRUE(waitFor(onTheBus));
    ASSERT_TRUE(waitFor([&] { return heard(first.output, a); }));

    Player second;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(second.start({QStringLiteral("b track.wav")}, tracks.path()));
    ASSERT_TRUE(second.program.waitForFinished(10000));
    std::printf("second start handed over and ended in %lld ms\n",
                static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(second.program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.program.exitCode(), 0) << second.program.readAllStandardError().toStdString();
    EXPECT_TRUE(heardIn(second.output).empty());

    EXPECT_TRUE(waitFor([&] { return heard(first.output, b); }));
    EXPECT_EQ(playerctl({"metadata", "xesam:url"}),
              QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded));
    EXPECT_EQ(playerctl({"status"}), "Playing");
    EXPECT_TRUE(first.running());

    Player third;
    ASSERT_TRUE(third.start({}));
    ASSERT_TRUE(third.program.waitForFinished(10000));
    EXPECT_EQ(third.program.exitCode(), 0);
    EXPECT_TRUE(first.running());
    EXPECT_EQ(playerctl({"metadata", "xesam:url"}),
              QUrl::fromLocalFile(b).toString(QUrl::FullyEncoded));

    ::kill(pid_t(first.program.processId()), SIGTERM);
    ASSERT_TRUE(first.program.waitForFinished(10000));
    EXPECT_EQ(first.program.exitCode(), 0);
    EXPECT_EQ(first.savedFolder(), QDir(tracks.path()).canonicalPath());
}

// A second start with several names or a folder hands the whole list over: with --enqueue it is
// added after what plays, without it replaces it, as a single file does.
TEST_F(MprisEndToEnd, ASecondStartHandsOverItsListOrAddsIt) {
    Player first;
    first.start({a});
    ASSERT_TRUE(waitFor(onTheBus));
    ASSERT_TRUE(waitFor([&] { return heard(first.output, a); }));
    const auto url = [](const QString& path) {
        return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    };
    const auto handOver = [&](const QStringList& arguments) {
        Player start;
        start.start(arguments, tracks.path());
        EXPECT_TRUE(start.program.waitForFinished(10000));
        EXPECT_EQ(start.program.exitCode(), 0)
            << start.program.readAllStandardError().toStdString();
        EXPECT_TRUE(heardIn(start.output).empty());
    };

    handOver({"-e", "b track.wav"});
    EXPECT_EQ(playerctl({"metadata", "xesam:url"}), url(a));
    EXPECT_TRUE(waitFor([] { return playerctl({"status"}) == "Playing"; }));
    playerctl({"next"});
    EXPECT_TRUE(waitFor([&] { return playerctl({"metadata", "xesam:url"}) == url(b); }));
    EXPECT_TRUE(waitFor([&] { return heard(first.output, b); }));

    // The folder: its files in natural order, "a.wav" before "b track.wav".
    handOver({tracks.path()});
    EXPECT_TRUE(waitFor([&] { return playerctl({"metadata", "xesam:url"}) == url(a); }));
    playerctl({"next"});
    EXPECT_TRUE(waitFor([&] { return playerctl({"metadata", "xesam:url"}) == url(b); }));
    EXPECT_TRUE(first.running());
}

// Started at the same moment, before any holds the name: whichever way they interleave, one
// player is left and the others end as a second start does.
TEST_F(MprisEndToEnd, StartsAtTheSameMomentLeaveOnePlayer) {
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < 3; ++i) {
        players.push_back(std::make_unique<Player>());
        ASSERT_TRUE(players.back()->start({i % 2 ? a : b}));
    }
    const auto runningCount = [&] {
        return std::count_if(players.begin(), players.end(),
                             [](const auto& player) { return player->running(); });
    };
    EXPECT_TRUE(waitFor([&] { return runningCount() == 1; }));
    QThread::msleep(500);
    EXPECT_EQ(runningCount(), 1);
    for (auto& player : players) {
        if (player->running())
            continue;
        EXPECT_EQ(player->program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(player->program.exitCode(), 0) << player->errors().toStdString();
    }
    EXPECT_TRUE(onTheBus());
    EXPECT_EQ(playerctl({"status"}), "Playing");
}

TEST_F(MprisEndToEnd, WithoutASessionBusEachStartPlaysOnItsOwnAndSaysSoOnce) {
    std::vector<std::unique_ptr<Player>> players;
    for (const QString& track : {a, b}) {
        players.push_back(std::make_unique<Player>());
        players.back()->env.insert("DBUS_SESSION_BUS_ADDRESS",
                                   "unix:path=/dev/null/no-session-bus");
        ASSERT_TRUE(players.back()->start({track}));
    }
    EXPECT_TRUE(
        waitFor([&] { return heard(players[0]->output, a) && heard(players[1]->output, b); }));
    for (auto& player : players) {
        // The window is up once it has said why the desktop cannot reach it.
        EXPECT_TRUE(waitFor([&] { return player->errors().contains("media controls are off"); }));
        QThread::msleep(500);
        EXPECT_TRUE(player->running());
        ::kill(pid_t(player->program.processId()), SIGTERM);
        ASSERT_TRUE(player->program.waitForFinished(10000));
        EXPECT_EQ(player->program.exitCode(), 0);
        const QStringList lines = player->errors().split('\n').filter("zemplay:");
        EXPECT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.value(0).startsWith("zemplay: media controls are off: no session bus"))
            << lines.join('\n').toStdString();
    }
    EXPECT_FALSE(onTheBus());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
