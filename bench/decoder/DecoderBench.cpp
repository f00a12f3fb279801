// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what opening and playing cost: open time of a long VBR MP3 without a header (the whole
// stream is scanned for its exact length) and CPU seconds per second of playback, side by side
// with `mpg123 -t` decoding the same file.
//
//   decoder_bench [minutes]   (default 10; the file is kept in the working folder)
#include "vbmp3.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Music-like: a chord that moves, with a little noise, so the encoder varies its bitrate.
bool makeLongVbr(const std::string& path, int minutes) {
    if (std::filesystem::exists(path))
        return true;
    const std::string wav = path + ".wav";
    const int seconds = minutes * 60;
    const bool ok =
        run("sox -R -n -r 44100 -c 2 -b 16 '" + wav + "' synth " + std::to_string(seconds) +
            " sine 220-880 sine 330-660 pinknoise remix 1,2,3 1,2,3 vol 0.3 2>/dev/null") &&
        run("lame --quiet -V 2 -t '" + wav + "' '" + path + "'");
    std::filesystem::remove(wav);
    return ok;
}

// CPU seconds of a child process.
double childCpu(std::vector<std::string> args) {
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return cpuSeconds(RUSAGE_CHILDREN) - before;
}

} // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string path = "bench_vbr_noheader_" + std::to_string(minutes) + "min.mp3";
    if (!makeLongVbr(path, minutes)) {
        std::fprintf(stderr, "could not make %s (sox and lame needed)\n", path.c_str());
        return 1;
    }
    std::printf("file: %s, %d min, %.1f MB, VBR, no Xing/Info header\n", path.c_str(), minutes,
                std::filesystem::file_size(path) / 1e6);

    if (!std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!vbmp3_init()) {
        std::fprintf(stderr, "vbmp3_init failed\n");
        return 1;
    }

    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    std::vector<double> opens;
    TrackInfo8 info{};
    for (int i = 0; i < 5; ++i) {
        const double start = wallSeconds();
        if (!vbmp3_open(name.data(), &info)) {
            std::fprintf(stderr, "vbmp3_open failed\n");
            return 1;
        }
        opens.push_back(wallSeconds() - start);
        vbmp3_close();
    }
    std::sort(opens.begin(), opens.end());
    std::printf("open: median %.1f ms, best %.1f ms over %zu runs (Length %d s, %d kbit/s)\n",
                opens[opens.size() / 2] * 1e3, opens.front() * 1e3, opens.size(), info.length,
                info.bitrate);

    const double playSeconds = 10;
    vbmp3_open(name.data(), &info);
    vbmp3_play();
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const double wallBefore = wallSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(playSeconds));
    int32_t pos = 0;
    const int32_t state = vbmp3_getState(&pos);
    const double ours = (cpuSeconds(RUSAGE_SELF) - cpuBefore) / (wallSeconds() - wallBefore);
    vbmp3_close();
    vbmp3_free();

    const double peer = childCpu({"mpg123", "-q", "-t", path}) / (minutes * 60.0);
    std::printf("playback (%s driver, state %d at %d s): %.4f CPU s per s\n",
                std::getenv("SDL_AUDIODRIVER"), state, pos, ours);
    std::printf("mpg123 -t (decode only):              %.4f CPU s per s\n", peer);
    std::printf("ratio ours / mpg123: %.2f\n", peer > 0 ? ours / peer : 0.0);
    return 0;
}
