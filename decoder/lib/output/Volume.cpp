// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Volume.h"

#include <algorithm>
#include <cmath>

namespace vbmp3 {

int32_t clampVolume(int32_t volume) {
    return std::clamp(volume, 0, 100);
}

float volumeGain(int32_t volume) {
    const double v = clampVolume(volume) / 100.0;
    return static_cast<float>(v * v * v);
}

} // namespace vbmp3
