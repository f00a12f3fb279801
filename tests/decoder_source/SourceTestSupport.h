// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "input/Source.h"

#include <string>
#include <vector>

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
