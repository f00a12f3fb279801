// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "DancerFrame.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

template <typename T> bool fits(int64_t value) {
    return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

// 32-bit addition that reports an overflow instead of wrapping.
std::optional<int32_t> add32(int64_t x, int64_t y) {
    if (!fits<int32_t>(x + y))
        return std::nullopt;
    return int32_t(x + y);
}

// A 16-bit store of a value that does not fit leaves the old value in place.
void store16(int16_t& target, int64_t value) {
    if (fits<int16_t>(value))
        target = int16_t(value);
}

// (A[i] + B[i] - bias) div divisor into a 16-bit local, clamped at 7 from above only.
void level(int16_t& local, Spectrum specA, Spectrum specB, int i, int bias, int divisor) {
    if (const auto sum = add32(specA[i], specB[i]))
        if (const auto shifted = add32(*sum, -bias))
            store16(local, *shifted / divisor);
    if (local > 7)
        local = 7;
}

// Rises at once to the level, falls back one step a frame.
void follow(int16_t& value, int16_t level) {
    if (value < level)
        value = level;
    else if (value > 0)
        --value;
}

} // namespace

TileCopy dancerTile(const DancerState& state) {
    return TileCopy{state.y < 12 ? kTileSize : 0, kTileSize * state.pose, state.x, state.y};
}

DancerFrame dancerFrame(const DancerState& state, const DancerRun& run, Spectrum specA,
                        Spectrum specB, float r) {
    DancerFrame out{state, run, {0, 8 * kTileSize, state.x, state.y}, {}};
    DancerState& d = out.state;
    DancerRun& l = out.run;

    store16(l.swingSide, -int64_t(l.swingSide));

    // The summation stops at the first bin that would overflow.
    int32_t s = 0;
    for (int i = 2; i <= 7; ++i) {
        const int bin = 16 * i + 8;
        const auto withA = add32(s, specA[bin]);
        const auto withB = withA ? add32(*withA, specB[bin]) : std::nullopt;
        if (!withB)
            break;
        s = *withB;
    }
    const int32_t t = 56 - s / 16;
    if (d.y > t)
        store16(d.y, t);
    else if (d.y < 50)
        ++d.y;

    level(l.poseLevel, specA, specB, 152, 60, 12);
    follow(d.pose, l.poseLevel);

    level(l.shakeLevel, specA, specB, 0, 180, 3);
    follow(d.jitter, l.shakeLevel);

    const int32_t swing = int32_t(d.jitter) * l.swingSide;
    if (fits<int16_t>(swing)) {
        const double x = std::nearbyint(8.0 + double(swing) * double(r));
        if (x >= std::numeric_limits<int16_t>::min() && x <= std::numeric_limits<int16_t>::max())
            d.x = int16_t(x);
    }

    out.draw = dancerTile(d);
    return out;
}
