/*
 * Maps a 0..100 volume to a cubic gain and scales float samples to clamped 16-bit PCM.
 */
#include "Volume.h"

#include <algorithm>
#include <cmath>

namespace vbmp3 {

int32_t clampVolume(int32_t volume) {
    return std::clamp(volume, 0, 100);
}

float volumeGain(int32_t volume) {
    const double v = clampVolume(volume) / 100.0;
    // Volume 50 gives 0.125, about 18 dB down.
    return static_cast<float>(v * v * v);
}

int16_t toPcm16(float sample, float gain) {
    const float scaled = std::nearbyint(sample * gain * 32768.0f);
    if (std::isnan(scaled))
        return 0;
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

} // namespace vbmp3
