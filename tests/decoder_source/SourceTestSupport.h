// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "input/Source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A whole file's bytes, to be edited into a damaged or unusual one.
inline Bytes contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void putBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

inline std::string fixture(const std::string& name) {
    return std::string(ZEMPLAY_FIXTURE_DIR) + "/" + name;
}

inline std::unique_ptr<vbmp3::Source> openFixture(const std::string& name) {
    return vbmp3::openSource(fixture(name).c_str());
}

// Every remaining sample of src, read in blocks of an odd size.
inline std::vector<float> readAll(vbmp3::Source& src) {
    const auto channels = size_t(src.meta().channels);
    std::vector<float> all;
    std::vector<float> block(1001 * channels);
    while (size_t n = src.read(block.data(), 1001))
        all.insert(all.end(), block.begin(), block.begin() + ptrdiff_t(n * channels));
    return all;
}

// A file written for one test and removed after it.
class TempFile {
  public:
    TempFile(const std::string& name, const Bytes& bytes)
        : path_(std::string(testing::TempDir()) + "zemplay_" + std::to_string(getpid()) + "_" +
                name) {
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// What ffmpeg decodes from `path`, interleaved float in the file's own channels; empty when it
// decodes nothing.
inline std::vector<float> ffmpegDecode(const std::string& path) {
    const std::string raw = path + ".ffmpeg.f32";
    const std::string command = "ffmpeg -nostdin -v quiet -y -i '" + path +
                                "' -f f32le -c:a pcm_f32le '" + raw + "' 2>/dev/null";
    std::vector<float> samples;
    if (std::system(command.c_str()) == 0) {
        const Bytes bytes = contentsOf(raw);
        samples.resize(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    }
    std::remove(raw.c_str());
    return samples;
}

// The first frame (counting `channels` samples a frame) where a and b differ by more than
// `tolerance`, or the shorter one's length in frames when they agree that far.
inline size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b,
                              int channels, float tolerance) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && std::abs(a[i] - b[i]) <= tolerance)
        ++i;
    return i / size_t(channels);
}
