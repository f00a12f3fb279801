// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vbmp3 {

int32_t clampVolume(int32_t volume);

// Linear gain for a 0..100 volume on a cubic curve: roughly even loudness steps, 0 is exact
// silence and 100 exactly unity.
float volumeGain(int32_t volume);

// A mono stream is heard at the mean of the two channels' gains.
inline float monoGain(float left, float right) {
    return (left + right) / 2;
}

// One output sample at the given gain, rounded to 16 bits; a 16-bit source at unity gain comes
// out unchanged.
inline int16_t toPcm16(float sample, float gain) {
    const float scaled = sample * gain * 32768.0f;
    if (std::isnan(scaled))
        return 0;
    // Rounds half to even, as nearbyint does, but inline: a call into libm here pages in a
    // part of it that nothing else in the player uses.
    constexpr float shifter = 12582912.0f; // 1.5 * 2^23: its unit in the last place is 1
    const float clamped = std::clamp(scaled, -32768.0f, 32767.0f);
    return static_cast<int16_t>((clamped + shifter) - shifter);
}

} // namespace vbmp3
