#pragma once

#include <algorithm>
#include <cstdint>

// The seek bar holds 16-bit values: lengths and positions outside 0..32767 are clamped rather
// than allowed to overflow.
inline int toSeekBarValue(int32_t value) {
    return std::clamp<int32_t>(value, 0, 32767);
}
