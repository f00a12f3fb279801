// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vbmp3 {

// Keeps decoded samples within [-1, 1]; NaN from a broken float file becomes silence.
inline void limitSamples(float* samples, size_t count) {
    std::transform(samples, samples + count, samples,
                   [](float s) { return std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f); });
}

} // namespace vbmp3
