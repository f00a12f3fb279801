// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What a short loop costs: each kind of file looped over 1, 16 and 44100 frames, played in real
// time into SDL's disk driver.
//   loop_bench [seconds per loop, default 10]
// Prints per kind and loop: the player's CPU as a share of one core, and the frames of silence
// heard between the first and the last sound (an output that ran dry).
#include "Engine.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vbmp3;

namespace {

// A file's stream with the loop points its tags would give.
class Looped : public Source {
  public:
    Looped(std::unique_ptr<Source> inner, int64_t start, int64_t end)
        : inner_(std::move(inner)), meta_(inner_->meta()) {
        meta_.loopStart = start;
        meta_.loopEnd = end;
    }
    const TrackMeta& meta() const override { return meta_; }
    size_t read(float* out, size_t maxFrames) override { return inner_->read(out, maxFrames); }
    bool seek(int64_t frame) override { return inner_->seek(frame); }

  private:
    std::unique_ptr<Source> inner_;
    TrackMeta meta_;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Silent frames between the first and the last sound of 16-bit stereo (the tone itself is never
// silent in both channels at once).
size_t gapsIn(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    const auto silent = [&](size_t i) { return samples[i] == 0 && samples[i + 1] == 0; };
    size_t first = 0;
    while (first + 1 < samples.size() && silent(first))
        first += 2;
    size_t last = samples.size() >= 2 ? samples.size() - 2 : 0;
    while (last > first && silent(last))
        last -= 2;
    size_t gaps = 0;
    for (size_t i = first; i < last; i += 2)
        gaps += silent(i);
    return gaps;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const fs::path dir = fs::temp_directory_path() / ("loop-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string in = "cd '" + dir.string() + "' && ";
    const char* steps[] = {
        "sox -R -n -r 44100 -c 2 -b 16 tone.wav synth 3 sine 440 0 25 sine 660 0 25 vol 0.4",
        "lame --quiet -b 192 tone.wav tone.mp3",
        "oggenc -Q -o tone.ogg tone.wav",
        "flac --silent -o tone.flac tone.wav",
        "opusenc --quiet tone.wav tone.opus",
        "ffmpeg -loglevel error -y -i tone.wav -c:a alac tone.m4a",
    };
    for (const char* step : steps)
        if (std::system((in + step).c_str()) != 0) {
            std::fprintf(stderr, "loop_bench: %s failed\n", step);
            return 1;
        }
    const std::string heard = (dir / "heard.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", heard.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");
    std::printf("%-10s %8s %10s %12s\n", "file", "loop", "cpu/core", "gap frames");
    for (const char* kind :
         {"tone.wav", "tone.mp3", "tone.ogg", "tone.flac", "tone.opus", "tone.m4a"}) {
        for (const int64_t length : {int64_t{1}, int64_t{16}, int64_t{44100}}) {
            Engine engine;
            engine.init();
            engine.setPlaybackOptions(VBMP3_OPTION_LOOP);
            auto source = openSource((dir / kind).c_str());
            if (!source) {
                std::printf("%-10s cannot open\n", kind);
                break;
            }
            // Past the encoders' delay, whatever the kind.
            const int64_t start = source->meta().rate / 2;
            if (!engine.open(std::make_unique<Looped>(std::move(source), start, start + length),
                             nullptr) ||
                !engine.play()) {
                std::printf("%-10s cannot play\n", kind);
                break;
            }
            const double before = cpuSeconds();
            const auto began = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            const double cpu = cpuSeconds() - before;
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            engine.stop();
            engine.free();
            std::printf("%-10s %8lld %10.3f %12zu\n", kind, static_cast<long long>(length),
                        cpu / wall, gapsIn(heard));
            std::fflush(stdout);
        }
    }
    fs::remove_all(dir);
    return 0;
}
