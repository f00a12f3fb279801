// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What reading a track's tags for the desktop costs the window's thread: the tags, the cover
// saved in the cache and the look for a picture beside the file, for files as people have them
// and for crafted ones (a 100 MB picture, a compressed ID3 frame that inflates to 512 MiB).
// Prints, per file: its size, the median and maximum milliseconds over the runs, and the peak
// memory of a process that did nothing else.
//
//   tag_read_bench [runs]

#include "CoverArt.h"
#include "TrackTags.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool run(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    return tool.waitForFinished(120000) && tool.exitCode() == 0;
}

QByteArray syncSafe(quint32 size) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((size >> (7 * (3 - i))) & 0x7f);
    return bytes;
}

QByteArray frame(const char* id, const QByteArray& body, char format = 0) {
    QByteArray size(4, '\0');
    qToBigEndian(quint32(body.size()), size.data());
    return QByteArray(id) + size + '\0' + format + body;
}

// An MP3 whose ID3v2.3 tag holds these frames before the audio of another.
bool writeCrafted(const QString& path, const QByteArray& frames, const QString& audio) {
    QFile in(audio);
    QFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    out.write(QByteArray("ID3\x03\0\0", 6) + syncSafe(quint32(frames.size())) + frames);
    return out.write(in.readAll()) > 0;
}

// The peak resident memory of this process (exec starts it afresh, unlike getrusage's).
double peakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

// In a process of its own, so that its peak memory is the reading's alone.
int measure(const QString& file, int runs, const QString& covers) {
    std::vector<double> times;
    QString art;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const TrackTags tags = readTrackTags(file);
        art = CoverArt::savedPicture(tags.picture, covers);
        if (art.isEmpty())
            art = CoverArt::pictureBeside(file);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-22s %10.1f %10.1f %10.1f %10.1f  %s\n", qPrintable(QFileInfo(file).fileName()),
                double(QFileInfo(file).size()) / (1 << 20), times[times.size() / 2], times.back(),
                peakMegabytes(), art.isEmpty() ? "no cover" : "cover");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments[1] == QLatin1String("--measure"))
        return measure(arguments[2], arguments[3].toInt(), arguments[4]);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir work;
    const auto path = [&](const char* name) { return work.filePath(QString::fromLatin1(name)); };
    const QString cover = path("picture.jpg"); // not a name looked for beside a file
    const QString tone = path("tone.wav");
    const QString mp3 = path("album.mp3");
    const QString flac = path("album.flac");
    const bool made = run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=s=1000x1000",
                                     "-frames:v", "1", "-q:v", "2", cover}) &&
                      run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "240",
                                  "pinknoise", "vol", "0.3"}) &&
                      run("lame", {"--quiet", "--tt", "T", "--ta", "A", "--tl", "Album", "--tn",
                                   "3/12", "--ti", cover, tone, mp3}) &&
                      run("flac", {"--silent", "-T", "ALBUM=Album", "-T", "TRACKNUMBER=3",
                                   "--picture=" + cover, "-o", flac, tone});
    QByteArray huge(100 << 20, 'x');
    huge.replace(0, 3, "\xff\xd8\xff");
    const bool crafted =
        made &&
        writeCrafted(path("huge-picture.mp3"),
                     frame("TALB", "\x03"
                                   "Album") +
                         frame("APIC", QByteArray("\0image/jpeg\0\x03\0", 14) + huge),
                     mp3) &&
        writeCrafted(path("compressed-frame.mp3"),
                     frame("TALB", "\x03"
                                   "Album") +
                         frame("TXXX", qCompress(QByteArray(512 << 20, '\0'), 9), char(0x80)),
                     mp3);
    huge.clear();
    if (!crafted) {
        std::fprintf(stderr, "tag_read_bench: cannot make the files (ffmpeg, sox, lame, flac)\n");
        return 1;
    }

    std::printf("%-22s %10s %10s %10s %10s\n", "file", "size MB", "median ms", "max ms", "peak MB");
    std::fflush(stdout);
    for (const char* name :
         {"album.mp3", "album.flac", "huge-picture.mp3", "compressed-frame.mp3"}) {
        QProcess measuring;
        measuring.setProcessChannelMode(QProcess::ForwardedChannels);
        measuring.start(QCoreApplication::applicationFilePath(),
                        {"--measure", path(name), QString::number(runs), path("covers")});
        measuring.waitForFinished(-1);
    }
    return 0;
}
