// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How far the position the desktop reads over MPRIS is from the sound, over a minute of playback
// with seeks and pauses, against the real program with SDL's disk driver in real time.
//
// The track is made here: a WAV whose every stereo frame spells its own number, so the last
// frame the driver has written tells which moment of the track was last handed to the
// "device". Twenty times a second (two hundred in the 300 ms after a command) the bench reads
// Position, then the written sound, and prints Position minus the written position: median and
// worst in steady playback, and after each command how long the written sound took to reach
// the position Position already reported. The driver writes a device buffer at a time, whose
// size the bench also prints.
//
//   dbus-run-session -- position_bench [seconds]

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kTrackSeconds = 150;
constexpr int kSpell = 30000; // left: frame % kSpell + 1, right: frame / kSpell + 1

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.zemplay");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

void put16(QByteArray& out, int v) {
    out.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}
void put32(QByteArray& out, uint32_t v) {
    put16(out, int(v & 0xffff));
    put16(out, int(v >> 16));
}

bool writeSpelledTrack(const QString& path) {
    const uint32_t frames = uint32_t(kRate) * kTrackSeconds;
    QByteArray wav;
    wav.append("RIFF");
    put32(wav, 36 + frames * 4);
    wav.append("WAVEfmt ");
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, 2);
    put32(wav, kRate);
    put32(wav, kRate * 4);
    put16(wav, 4);
    put16(wav, 16);
    wav.append("data");
    put32(wav, frames * 4);
    wav.reserve(int(wav.size() + frames * 4));
    for (uint32_t f = 0; f < frames; ++f) {
        put16(wav, int(f % kSpell) + 1);
        put16(wav, int(f / kSpell) + 1);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

// The track frame just after the last one written, from the file's tail; none before any.
std::optional<int64_t> writtenEnd(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size() / 4 * 4;
    const qint64 tail = std::min<qint64>(size, 256 * 1024);
    file.seek(size - tail);
    const QByteArray bytes = file.read(tail);
    for (qint64 at = bytes.size() - 4; at >= 0; at -= 4) {
        const auto* s = reinterpret_cast<const int16_t*>(bytes.constData() + at);
        if (s[0] > 0 && s[1] > 0)
            return int64_t(s[1] - 1) * kSpell + (s[0] - 1) + 1;
    }
    return std::nullopt;
}

QDBusMessage call(const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kPlayer, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
}

QVariant property(const QString& name) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << kPlayer << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().front().value<QDBusVariant>().variant();
}

QDBusObjectPath trackId() {
    QVariantMap metadata;
    const QVariant value = property(QStringLiteral("Metadata"));
    value.value<QDBusArgument>() >> metadata;
    return metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
}

struct Figures {
    std::vector<double> errors; // ms, signed
    void print(const char* what) {
        if (errors.empty()) {
            std::printf("%-34s no samples\n", what);
            return;
        }
        std::vector<double> sorted = errors;
        std::sort(sorted.begin(), sorted.end());
        std::vector<double> sizes;
        for (double e : errors)
            sizes.push_back(std::abs(e));
        std::sort(sizes.begin(), sizes.end());
        std::printf("%-34s %4zu samples: median %+7.1f ms, median |err| %6.1f ms, "
                    "95%% |err| %6.1f ms, worst %+8.1f ms\n",
                    what, errors.size(), sorted[sorted.size() / 2], sizes[sizes.size() / 2],
                    sizes[std::min(sizes.size() - 1, sizes.size() * 95 / 100)],
                    std::abs(sorted.front()) > std::abs(sorted.back()) ? sorted.front()
                                                                       : sorted.back());
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(20.0, std::atof(argv[1])) : 60.0;
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "position_bench: no session bus; run it under dbus-run-session\n");
        return 2;
    }
    QTemporaryDir work;
    const QString track = work.filePath(QStringLiteral("spelled.wav"));
    const QString heard = work.filePath(QStringLiteral("heard.raw"));
    if (!writeSpelledTrack(track)) {
        std::fprintf(stderr, "position_bench: cannot write %s\n", qPrintable(track));
        return 1;
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    env.insert(QStringLiteral("SDL_DISKAUDIOFILE"), heard);
    env.remove(QStringLiteral("SDL_DISKAUDIODELAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("config")));
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(QStringLiteral(ZEMPLAY_PROGRAM), {track});
    QElapsedTimer clock;
    clock.start();
    while (!writtenEnd(heard) ||
           property(QStringLiteral("PlaybackStatus")).toString() != "Playing") {
        if (clock.elapsed() > 20000 || program.state() == QProcess::NotRunning) {
            std::fprintf(stderr, "position_bench: the program did not start playing\n");
            return 1;
        }
        QThread::msleep(20);
    }
    const QDBusObjectPath id = trackId();
    const auto setPosition = [&](double s) {
        call(QStringLiteral("SetPosition"),
             {QVariant::fromValue(id), qlonglong(std::llround(s * 1e6))});
    };
    const auto seek = [&](double s) {
        call(QStringLiteral("Seek"), {qlonglong(std::llround(s * 1e6))});
    };

    // Commands at fractions of the run: seeks both ways, a short pause and one long enough for
    // the device to be released and taken again.
    struct Command {
        double at;
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Command> commands{
        {0.15, "SetPosition 60 s", [&] { setPosition(60); }},
        {0.30, "Pause", [&] { call(QStringLiteral("Pause")); }},
        {0.35, "Play", [&] { call(QStringLiteral("Play")); }},
        {0.45, "Seek -20 s", [&] { seek(-20); }},
        {0.60, "Pause", [&] { call(QStringLiteral("Pause")); }},
        {0.60 + 4.5 / seconds, "Play", [&] { call(QStringLiteral("Play")); }},
        {0.75, "SetPosition 5.5 s", [&] { setPosition(5.5); }},
        {0.85, "Seek +90 s", [&] { seek(90); }},
    };

    Figures steady;
    Figures settling;
    std::vector<double> catchUp(commands.size(), -1); // ms until within a device buffer
    std::vector<int64_t> growth;
    qint64 lastSize = QFile(heard).size();
    size_t next = 0;
    double lastCommandMs = -1e9;
    int64_t reference = *writtenEnd(heard);
    clock.restart();
    while (clock.elapsed() < seconds * 1000) {
        const double now = clock.elapsed();
        if (next < commands.size() && now >= commands[next].at * seconds * 1000) {
            commands[next].run();
            lastCommandMs = clock.elapsed();
            ++next;
        }
        const QVariant position = property(QStringLiteral("Position"));
        if (const auto end = writtenEnd(heard))
            reference = *end;
        const qint64 size = QFile(heard).size();
        if (size > lastSize)
            growth.push_back((size - lastSize) / 4);
        lastSize = size;
        const double sinceCommand = clock.elapsed() - lastCommandMs;
        if (position.isValid()) {
            const double error = position.toLongLong() / 1000.0 - reference * 1000.0 / kRate;
            (sinceCommand < 300 ? settling : steady).errors.push_back(error);
            if (next > 0 && catchUp[next - 1] < 0 && std::abs(error) < 50)
                catchUp[next - 1] = sinceCommand;
        }
        QThread::msleep(sinceCommand < 300 ? 5 : 50);
    }
    call(QStringLiteral("Stop"));
    QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.mpris.MediaPlayer2"),
                                       QStringLiteral("Quit")),
        QDBus::Block, 5000);
    program.waitForFinished(10000);

    std::sort(growth.begin(), growth.end());
    std::printf("MPRIS Position minus the sound written, %.0f s with %zu seeks and pauses\n",
                seconds, commands.size());
    steady.print("steady playback");
    settling.print("within 300 ms of a command");
    Figures all;
    all.errors = steady.errors;
    all.errors.insert(all.errors.end(), settling.errors.begin(), settling.errors.end());
    all.print("all");
    for (size_t i = 0; i < commands.size(); ++i)
        std::printf("after %-18s the written sound reached Position in %s\n", commands[i].what,
                    catchUp[i] < 0
                        ? "(not within the run)"
                        : qPrintable(QStringLiteral("%1 ms").arg(catchUp[i], 0, 'f', 0)));
    // The smallest write seen is one device buffer.
    if (!growth.empty())
        std::printf("device buffer: %lld frames = %.1f ms\n",
                    static_cast<long long>(growth.front()), growth.front() * 1000.0 / kRate);
    return 0;
}
