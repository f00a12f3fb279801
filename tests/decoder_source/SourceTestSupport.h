// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "input/Source.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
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
