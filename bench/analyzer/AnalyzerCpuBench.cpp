// Usage: analyzer_cpu_bench [seconds per run, default 3]
// Runs the window offscreen over a fake decoder that reports playing, once with the analyzer
// off (only the position timer ticks) and once with the dancer running, and prints the
// process CPU time against wall time for each.

#include "FakeDecoder.h"
#include "frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

namespace {

struct Figures {
    double wall = 0;
    double cpu = 0;
    int frames = 0;
};

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

template <typename Run> Figures measure(FakeDecoder& fake, Run run) {
    const int framesBefore = fake.count("getSpectrum");
    QElapsedTimer wall;
    wall.start();
    const double cpu = cpuSeconds();
    run();
    Figures f;
    f.wall = double(wall.nsecsElapsed()) / 1e9;
    f.cpu = cpuSeconds() - cpu;
    f.frames = fake.count("getSpectrum") - framesBefore;
    return f;
}

void print(const char* name, const Figures& f) {
    std::printf("%-13s wall %6.2f s  cpu %6.3f s  %5.1f %% of one core  %5d frames  %5.1f "
                "frames/s\n",
                name, f.wall, f.cpu, 100.0 * f.cpu / f.wall, f.frames, f.frames / f.wall);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    FakeDecoder fake;
    std::mt19937 noise(1);
    // A beat every 8 frames and random cymbals, so the dancer jumps, poses and shakes.
    fake.beforeCall = [&](const FakeDecoder::Call& call) {
        if (call.name != "getSpectrum")
            return;
        const int frame = fake.count("getSpectrum");
        for (int i = 0; i < 256; ++i)
            fake.specA[i] = int32_t(noise() % 120);
        fake.specA[0] = frame % 8 == 0 ? 260 : 40;
        fake.specA[40] = frame % 8 == 0 ? 900 : 10;
        fake.specA[152] = int32_t(noise() % 160);
    };
    fake.calls.reserve(size_t(seconds) * 200);

    frmMain w(fake);
    w.show();
    fake.state = 1;
    w.Timer1->start();

    const Figures off = measure(fake, [&] {
        QEventLoop idle;
        QTimer::singleShot(seconds * 1000, &idle, &QEventLoop::quit);
        idle.exec();
    });

    const Figures on = measure(fake, [&] {
        QTimer::singleShot(seconds * 1000, &w, [&] { w.Mn_vak_Click(); });
        w.Mn_vak_Click(); // returns when the analyzer is switched off again
    });

    print("analyzer off", off);
    print("analyzer on", on);
    return 0;
}
