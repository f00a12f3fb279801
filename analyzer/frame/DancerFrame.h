#pragma once

#include <cstdint>
#include <span>

// Where the dancer stands and how it looks; survives from one run of the loop to the next.
struct DancerState {
    int16_t x = 8;
    int16_t y = 50;
    int16_t frame = 0;
    int16_t jitter = 0;

    bool operator==(const DancerState&) const = default;
};

// The loop's own values: a and b carry over between frames of one run, c alternates the swing.
struct DancerLocals {
    int16_t a = 0;
    int16_t b = 0;
    int16_t c = 1;

    bool operator==(const DancerLocals&) const = default;
};

// One 16 x 16 copy from the sprite sheet to the box.
struct TileCopy {
    int sourceX = 0;
    int sourceY = 0;
    int targetX = 0;
    int targetY = 0;

    bool operator==(const TileCopy&) const = default;
};

struct DancerFrame {
    DancerState state;
    DancerLocals locals;
    TileCopy erase;
    TileCopy draw;
};

using Spectrum = std::span<const int32_t, 256>;

inline constexpr int kTileSize = 16;

// The copy that shows the dancer as it stands: pose row, pink-legged column while high.
TileCopy dancerTile(const DancerState& state);

// One frame of the dance: r is a uniform value in [0, 1).
DancerFrame dancerFrame(const DancerState& state, const DancerLocals& locals, Spectrum specA,
                        Spectrum specB, float r);
