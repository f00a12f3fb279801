#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vbmp3 {

int32_t clampVolume(int32_t volume);

// Linear gain for a 0..100 volume on a cubic curve: roughly even loudness steps, 0 is exact
// silence and 100 exactly unity.
float volumeGain(int32_t volume);

// One output sample at the given gain, rounded to 16 bits; a 16-bit source at unity gain comes
// out unchanged.
inline int16_t toPcm16(float sample, float gain) {
    const float scaled = std::nearbyint(sample * gain * 32768.0f);
    if (std::isnan(scaled))
        return 0;
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

} // namespace vbmp3
