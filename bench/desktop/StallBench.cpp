// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How long the window's thread stops answering while the player opens a track whose file is not
// in the page cache (300 MB), while it plays to a sound server that accepts and never answers,
// while a client reads the MPRIS metadata of a track holding a 100 MB cover, and while a queue
// goes on from a second-long track to that cold 300 MB file. The player (its
// library calls on their own thread), the real library and the MPRIS service run as the program
// runs them; a 1 ms timer on the window's thread measures the longest gap between its ticks. An
// MPRIS property read is answered on that thread, so it would wait as long.
//
//   stall_bench [folder for the files, default /var/tmp]
//
// Prints one line per case: the longest stall, when it ended (a stall at a random moment is the
// machine, one at a step of the action is the program) and the 99th percentile gap, in
// milliseconds.

#include "LibraryDecoder.h"
#include "MprisService.h"
#include "Player.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QtEndian>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

bool run(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    return tool.waitForFinished(600000) && tool.exitCode() == 0;
}

QByteArray syncSafe(quint32 size) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((size >> (7 * (3 - i))) & 0x7f);
    return bytes;
}

// A minute of constant-rate MP3 without a header frame, so copies of it join into one stream.
QString minuteOfMp3(const QString& folder) {
    const QString mp3 = folder + QStringLiteral("/stall-minute.mp3");
    if (QFile::exists(mp3))
        return mp3;
    const QString wav = folder + QStringLiteral("/stall-minute.wav");
    if (!run(QStringLiteral("sox"),
             {"-n", "-r", "44100", "-c", "2", wav, "synth", "60", "sine", "440"}) ||
        !run(QStringLiteral("lame"), {"--quiet", "-t", "--cbr", "-b", "128", wav, mp3}))
        return {};
    QFile::remove(wav);
    return mp3;
}

QString bigMp3(const QString& folder, const QString& minute) {
    const QString path = folder + QStringLiteral("/stall-300MB.mp3");
    if (QFile(path).size() >= 300LL * 1000 * 1000)
        return path;
    QFile in(minute);
    QFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return {};
    const QByteArray bytes = in.readAll();
    while (out.size() < 300LL * 1000 * 1000)
        out.write(bytes);
    return path;
}

// The minute behind an ID3v2.3 tag whose front cover is a 100 MB "JPEG".
QString coveredMp3(const QString& folder, const QString& minute) {
    const QString path = folder + QStringLiteral("/stall-cover.mp3");
    if (QFile::exists(path))
        return path;
    QByteArray picture(100 * 1000 * 1000, '\0');
    picture[0] = char(0xff);
    picture[1] = char(0xd8);
    picture[2] = char(0xff);
    picture[3] = char(0xe0);
    const QByteArray body = QByteArray("\0image/jpeg\0\x03\0", 14) + picture;
    QByteArray size(4, '\0');
    qToBigEndian(quint32(body.size()), size.data());
    const QByteArray frame = QByteArray("APIC") + size + QByteArray(2, '\0') + body;
    QFile in(minute);
    QFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return {};
    out.write(QByteArray("ID3\x03\0\0", 6) + syncSafe(quint32(frame.size())) + frame);
    out.write(in.readAll());
    return path;
}

void dropFromPageCache(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// A sound server that takes the connection and never says a word.
int silentServer(const QString& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socketPath);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.constData());
    ::unlink(address.sun_path);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0)
        return -1;
    return fd;
}

struct Stall {
    double longestMs = 0;
    double p99Ms = 0;
    // When the longest gap ended, after the action: which of its steps held the thread up.
    double longestEndedMs = 0;
};

// Runs the event loop for `seconds`, doing `action` on it after 200 ms.
Stall measure(const std::function<void()>& action, int seconds) {
    std::vector<double> gaps;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double longest = 0;
    qint64 longestEnded = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(double(now - last) / 1e6);
        if (gaps.back() > longest) {
            longest = gaps.back();
            longestEnded = now;
        }
        last = now;
    });
    tick.start();
    QTimer::singleShot(200, action);
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    Stall stall;
    if (gaps.empty())
        return stall;
    std::sort(gaps.begin(), gaps.end());
    stall.longestMs = gaps.back();
    stall.p99Ms = gaps[gaps.size() * 99 / 100];
    stall.longestEndedMs = double(longestEnded) / 1e6 - 200;
    return stall;
}

int runCase(const QString& which, const QString& folder) {
    const QString minute = minuteOfMp3(folder);
    if (minute.isEmpty()) {
        std::fprintf(stderr, "stall_bench: sox and lame are needed\n");
        return 1;
    }
    LibraryDecoder library;
    Player player(library, Player::CallsOn::OwnThread);
    if (!player.startLibrary()) {
        std::fprintf(stderr, "stall_bench: the library does not start\n");
        return 1;
    }
    MprisService mpris(player);
    Stall stall;
    QString what;
    if (which == QLatin1String("open")) {
        const QString big = bigMp3(folder, minute);
        dropFromPageCache(big);
        what = QStringLiteral("cold 300 MB file opened");
        stall = measure([&] { player.openFile(big); }, 3);
    } else if (which == QLatin1String("device")) {
        what = QStringLiteral("device open that never answers");
        stall = measure([&] { player.openFile(minute); }, 5);
    } else if (which == QLatin1String("next")) {
        const QString big = bigMp3(folder, minute);
        const QString second = folder + QStringLiteral("/stall-second.wav");
        if (!run(QStringLiteral("sox"),
                 {"-n", "-r", "44100", "-c", "2", second, "synth", "1", "sine", "440"})) {
            std::fprintf(stderr, "stall_bench: sox is needed\n");
            return 1;
        }
        dropFromPageCache(big);
        what = QStringLiteral("next track, a cold 300 MB file");
        stall = measure(
            [&] {
                player.openFiles({QFile::encodeName(second), QFile::encodeName(big)});
            },
            4);
        if (player.filePath() != QFile::encodeName(big))
            std::fprintf(stderr, "stall_bench: the queue did not go on to its next track\n");
    } else {
        const QString covered = coveredMp3(folder, minute);
        player.openFile(covered);
        // Measured once the track is open, as a desktop client would ask then.
        while (!player.trackOpen())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        dropFromPageCache(covered);
        what = QStringLiteral("MPRIS metadata with a 100 MB cover");
        stall = measure([&] { mpris.metadata(); }, 4);
    }
    std::printf("%-40s longest %8.1f ms (ended %6.0f ms after the action)   99th percentile "
                "%6.1f ms\n",
                qPrintable(what), stall.longestMs, stall.longestEndedMs, stall.p99Ms);
    player.closeLibrary();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() > 2 && arguments[1] == QLatin1String("--case"))
        return runCase(arguments[2], arguments.value(3));

    const QString folder = arguments.value(1, QStringLiteral("/var/tmp"));
    QDir().mkpath(folder);
    const QString socketPath = folder + QStringLiteral("/stall-silent-server");
    const int server = silentServer(socketPath);
    int failed = 0;
    for (const char* which : {"open", "device", "cover", "next"}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/stall-cache"));
        if (QLatin1String(which) == QLatin1String("device")) {
            env.remove(QStringLiteral("SDL_AUDIODRIVER"));
            env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socketPath);
        } else {
            env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        }
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--case"), QLatin1String(which), folder});
        failed += !child.waitForFinished(900000) || child.exitCode() != 0;
    }
    if (server >= 0)
        ::close(server);
    QFile::remove(socketPath);
    return failed ? 1 : 0;
}
