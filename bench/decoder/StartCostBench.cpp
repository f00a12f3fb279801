// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What starting a file costs, per file, each start in a fresh process as the program's own:
// vbmp3_init + vbmp3_open, vbmp3_play (device opened and first audio buffered), the two
// together (to first sound), the peak resident memory after half a second of playback, how
// many shared libraries the process maps once the file is open, and whether FFmpeg was loaded.
// Give an MP3, an AAC and an ALAC file to see the kinds side by side.
//
//   start_cost_bench [runs] FILE...       (SDL_AUDIODRIVER defaults to dummy)
// Runs against whichever libvbmp3.so the loader finds first, so LD_LIBRARY_PATH compares builds.
#include "vbmp3.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Start {
    double openMs = -1;
    double playMs = -1;
    long peakKiB = 0;
    int libraries = 0;
    int ffmpeg = 0;
};

// The shared objects mapped into this process.
int mappedLibraries() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> paths;
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            paths.insert(line.substr(slash));
    }
    return int(paths.size());
}

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

Start startOnce(const std::string& file) {
    Start s;
    const auto t0 = Clock::now();
    TrackInfo8 info{};
    std::vector<char> path(file.begin(), file.end());
    path.push_back('\0');
    if (vbmp3_init() == 0 || vbmp3_open(path.data(), &info) == 0)
        return s;
    s.openMs = msSince(t0);
    s.libraries = mappedLibraries();
    const auto t1 = Clock::now();
    if (vbmp3_play() == 0)
        return s;
    s.playMs = msSince(t1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    s.peakKiB = usage.ru_maxrss;
    std::ifstream maps("/proc/self/maps");
    const std::string all((std::istreambuf_iterator<char>(maps)), {});
    s.ffmpeg = all.find("libavcodec") != std::string::npos;
    vbmp3_close();
    vbmp3_free();
    return s;
}

Start inChild(const std::string& file) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Start s = startOnce(file);
        if (write(fds[1], &s, sizeof s) != ssize_t(sizeof s))
            std::_Exit(1);
        std::_Exit(0);
    }
    close(fds[1]);
    Start s;
    if (read(fds[0], &s, sizeof s) != ssize_t(sizeof s))
        s = {};
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    int runs = 5;
    if (argc > 1 && std::strspn(argv[1], "0123456789") == std::strlen(argv[1])) {
        runs = std::max(1, std::atoi(argv[1]));
        first = 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: start_cost_bench [runs] FILE...\n");
        return 2;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::printf("%-28s %9s %9s %11s %9s %9s %7s  (medians of %d fresh starts)\n", "file", "open ms",
                "play ms", "1st sound", "peak MiB", "libs open", "FFmpeg", runs);
    for (int i = first; i < argc; ++i) {
        std::vector<double> open, play, sound, peak;
        int ffmpeg = 0;
        int libraries = 0;
        inChild(argv[i]); // warm the page cache
        for (int r = 0; r < runs; ++r) {
            const Start s = inChild(argv[i]);
            if (s.openMs < 0 || s.playMs < 0)
                break;
            open.push_back(s.openMs);
            play.push_back(s.playMs);
            sound.push_back(s.openMs + s.playMs);
            peak.push_back(double(s.peakKiB) / 1024.0);
            ffmpeg = s.ffmpeg;
            libraries = s.libraries;
        }
        const std::string name =
            std::strrchr(argv[i], '/') ? std::strrchr(argv[i], '/') + 1 : argv[i];
        if (open.empty())
            std::printf("%-28s refused\n", name.c_str());
        else
            std::printf("%-28s %9.2f %9.2f %11.2f %9.1f %9d %7s\n", name.c_str(), median(open),
                        median(play), median(sound), median(peak), libraries,
                        ffmpeg ? "loaded" : "no");
    }
    return 0;
}
