// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Points SDL at its disk driver writing to a file of this test's own; `delayMs` per device
// buffer sets the pace. Faster than real time the decoding thread may fall behind under load and
// silence gets padded in, so sample-exact comparisons play in real time.
class DiskAudio {
  public:
    static constexpr int realTime = -1;

    explicit DiskAudio(int delayMs) {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        path_ = testing::TempDir() + "vbmp3-" + std::to_string(getpid()) + "-" + name + ".raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
        if (delayMs < 0)
            unsetenv("SDL_DISKAUDIODELAY");
        else
            setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
    }
    ~DiskAudio() { std::remove(path_.c_str()); }

    std::vector<int16_t> samples() const {
        std::ifstream in(path_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<int16_t> out(bytes.size() / 2);
        if (!out.empty()) // an empty vector's data() may be null
            std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }

  private:
    std::string path_;
};

inline void useDummyAudio() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Polls until `done` holds; the limit only keeps a broken build from hanging.
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// What was heard from the first sound on, in whole frames; the device may start on silence.
inline std::vector<int16_t> fromFirstSound(const std::vector<int16_t>& out, int channels) {
    size_t start = 0;
    while (start < out.size() &&
           std::all_of(out.begin() + start, out.begin() + std::min(out.size(), start + channels),
                       [](int16_t s) { return s == 0; }))
        start += channels;
    return {out.begin() + std::min(start, out.size()), out.end()};
}
