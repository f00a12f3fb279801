// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Usage: analyzer_cpu_bench [seconds per run, default 3] [audio file]
// Runs the window (offscreen unless QT_QPA_PLATFORM says otherwise) while playing, once with
// the analyzer off and once with the dancer running, and prints the process CPU time against
// wall time for each, the user-interface thread's share of it (the dancer's loop, apart from
// decoding and output) and how many paints reached the box. Without a file, a fake decoder reports
// playing and returns a varying spectrum; with one, the real library plays it on repeat
// (SDL_AUDIODRIVER=dummy plays it in real time without a device).

#include "AnalyzerBox.h"
#include "FakeDecoder.h"
#include "LibraryDecoder.h"
#include "MainWindow.h"
#include "PaintCounter.h"
#include "Player.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>

namespace {

struct Figures {
    double wall = 0;
    double cpu = 0;
    double uiCpu = 0;
    int frames = 0;
    int paints = 0;
};

double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

Figures measure(const int& frameCount, const int& paintCount, const std::function<void()>& run) {
    const int framesBefore = frameCount;
    const int paintsBefore = paintCount;
    QElapsedTimer wall;
    wall.start();
    const double cpu = cpuSeconds();
    const double uiCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    run();
    Figures f;
    f.wall = double(wall.nsecsElapsed()) / 1e9;
    f.cpu = cpuSeconds() - cpu;
    f.uiCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - uiCpu;
    f.frames = frameCount - framesBefore;
    f.paints = paintCount - paintsBefore;
    return f;
}

void print(const char* name, const Figures& f) {
    std::printf("%-13s wall %6.2f s  cpu %6.3f s  %5.2f %% of one core  ui thread %6.3f s  %5d "
                "frames  %5.1f frames/s  %5d box paints\n",
                name, f.wall, f.cpu, 100.0 * f.cpu / f.wall, f.uiCpu, f.frames, f.frames / f.wall,
                f.paints);
}

// The real library, counting the dancer's frames.
class CountingLibrary : public LibraryDecoder {
  public:
    int frames = 0;
    double spectrumCpu = 0;

    void getSpectrum(int32_t* specA, int32_t* specB) override {
        ++frames;
        const double before = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        LibraryDecoder::getSpectrum(specA, specB);
        spectrumCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
    }
};

// A beat every 8 frames and random cymbals, so the dancer jumps, poses and shakes.
void scriptBeat(FakeDecoder& fake, int& frames) {
    fake.beforeCall = [&fake, &frames,
                       noise = std::mt19937(1)](const FakeDecoder::Call& call) mutable {
        if (call.name != "getSpectrum")
            return;
        fake.calls.clear();
        ++frames;
        for (int32_t& bin : fake.specA)
            bin = int32_t(noise() % 120);
        fake.specA[0] = frames % 8 == 0 ? 260 : 40;
        fake.specA[40] = frames % 8 == 0 ? 900 : 10;
        fake.specA[152] = int32_t(noise() % 160);
    };
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const char* file = argc > 2 ? argv[2] : nullptr;

    FakeDecoder fake;
    CountingLibrary library;
    int fakeFrames = 0;
    const int* frames = &fakeFrames;
    Decoder* decoder = &fake;
    if (file) {
        decoder = &library;
        frames = &library.frames;
    } else {
        scriptBeat(fake, fakeFrames);
    }

    MainWindow w(*decoder);
    Player& player = w.player();
    if (!w.start(QString())) {
        std::fprintf(stderr, "the decoder library cannot start\n");
        return 1;
    }
    PaintCounter counter;
    w.findChild<AnalyzerBox*>(QStringLiteral("analyzerBox"))->installEventFilter(&counter);
    w.show();
    player.toggleRepeat();
    player.openFile(file ? QString::fromLocal8Bit(file) : QStringLiteral("/fake.mp3"));
    if (!player.polling()) {
        std::fprintf(stderr, "cannot play %s\n", file);
        return 1;
    }

    const Figures off = measure(*frames, counter.paints, [&] {
        QEventLoop idle;
        QTimer::singleShot(seconds * 1000, &idle, &QEventLoop::quit);
        idle.exec();
    });
    // A repeat leaves up to a second of state 0 between the end and the replay.
    QElapsedTimer waited;
    waited.start();
    for (int32_t pos = 0; decoder->getState(&pos) != 1 && waited.elapsed() < 3000;)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const Figures on = measure(*frames, counter.paints, [&] {
        QEventLoop dancing;
        player.toggleAnalyzer();
        QTimer::singleShot(seconds * 1000, &dancing, &QEventLoop::quit);
        dancing.exec();
        player.toggleAnalyzer();
    });

    std::printf("%s\n", file ? file : "fake decoder");
    print("analyzer off", off);
    print("analyzer on", on);
    if (file && library.frames > 0)
        std::printf("spectrum call %.1f us of CPU a frame\n",
                    1e6 * library.spectrumCpu / library.frames);
    player.closeLibrary();
    return 0;
}
