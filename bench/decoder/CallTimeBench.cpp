// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Prints how long the interface thread waits in stop, pause, close, open and free, for WAV files
// at several sample rates, and the peak memory of playing a WAV whose header claims an absurd
// rate. Uses the SDL driver from SDL_AUDIODRIVER (default dummy).
//
//   call_time_bench [rounds]   (default 10; the files are written to the working folder)
#include "vbmp3.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

double nowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void put32(std::ofstream& out, uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.write(b, 4);
}

void put16(std::ofstream& out, uint16_t v) {
    const char b[2] = {char(v), char(v >> 8)};
    out.write(b, 2);
}

// 16-bit stereo PCM with the header's rate, `frames` frames of a quiet ramp.
void writeWav(const std::string& path, uint32_t rate, uint32_t frames) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t data = frames * 4;
    out.write("RIFF", 4);
    put32(out, 36 + data);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, rate);
    put32(out, rate * 4);
    put16(out, 4);
    put16(out, 16);
    out.write("data", 4);
    put32(out, data);
    for (uint32_t f = 0; f < frames * 2; ++f)
        put16(out, static_cast<uint16_t>((f % 64) * 16));
}

struct Figures {
    std::vector<double> stop, pause, close, open, free;
};

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double timed(const std::function<void()>& call) {
    const double start = nowMs();
    call();
    return nowMs() - start;
}

bool openPath(const std::string& path) {
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    TrackInfo8 info{};
    return vbmp3_open(name.data(), &info) != 0;
}

// One round: play, pause, resume, stop, play, close, open, play, free.
bool round(const std::string& path, Figures& f) {
    if (!vbmp3_init() || !openPath(path) || !vbmp3_play())
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    f.pause.push_back(timed([] { vbmp3_pause(); }));
    vbmp3_restart();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    f.stop.push_back(timed([] { vbmp3_stop(); }));
    vbmp3_play();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    f.close.push_back(timed([] { vbmp3_close(); }));
    openPath(path);
    vbmp3_play();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool reopened = false;
    f.open.push_back(timed([&] { reopened = openPath(path); }));
    vbmp3_play();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    f.free.push_back(timed([] { vbmp3_free(); }));
    return reopened;
}

void printRow(const char* name, const std::vector<double>& v) {
    std::printf("  %-6s median %8.2f ms   worst %8.2f ms\n", name, median(v), worst(v));
}

// Peak resident memory of a child that opens and plays the file for a moment.
void absurdRate(const std::string& path) {
    const pid_t pid = fork();
    if (pid == 0) {
        vbmp3_init();
        const bool opened = openPath(path);
        const bool played = opened && vbmp3_play();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("absurd rate: open %d, play %d, peak resident %.1f MB\n", opened, played,
                    usage.ru_maxrss / 1024.0);
        std::fflush(stdout);
        vbmp3_free();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        std::printf("absurd rate: the process died of signal %d\n", WTERMSIG(status));
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::printf("driver %s, %d rounds\n", std::getenv("SDL_AUDIODRIVER"), rounds);

    for (const uint32_t rate : {44100u, 8000u, 1000u, 4u}) {
        const std::string path = "bench_calls_" + std::to_string(rate) + "hz.wav";
        writeWav(path, rate, std::max(rate * 4, 64u));
        Figures f;
        int failed = 0;
        // A device buffer at a few hertz lasts seconds: one round is enough to show it.
        for (int i = 0; i < (rate < 100 ? 1 : rounds); ++i)
            failed += round(path, f) ? 0 : 1;
        vbmp3_free();
        if (f.stop.empty()) {
            std::printf("%u Hz WAV: not played (refused)\n", rate);
            std::remove(path.c_str());
            continue;
        }
        std::printf("%u Hz WAV%s:\n", rate, failed ? " (some rounds could not play)" : "");
        printRow("stop", f.stop);
        printRow("pause", f.pause);
        printRow("close", f.close);
        printRow("open", f.open);
        printRow("free", f.free);
        std::remove(path.c_str());
    }

    const std::string absurd = "bench_calls_absurd.wav";
    writeWav(absurd, 2000000000u, 4096);
    absurdRate(absurd);
    std::remove(absurd.c_str());
    return 0;
}
