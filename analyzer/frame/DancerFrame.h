// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vbmp3.h"

#include <cstdint>
#include <span>

// Where the dancer stands and how it looks; survives from one run to the next. y = 50 is the
// resting place, just below the box.
struct DancerState {
    int16_t x = 8;
    int16_t y = 50;
    int16_t pose = 0;   // sprite row 0..7
    int16_t jitter = 0; // sideways swing amplitude 0..7

    bool operator==(const DancerState&) const = default;
};

// A run's own values: the two levels carry over between frames of one run, the swing side
// alternates every frame.
struct DancerRun {
    int16_t poseLevel = 0;
    int16_t shakeLevel = 0;
    int16_t swingSide = 1;

    bool operator==(const DancerRun&) const = default;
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
    DancerRun run;
    TileCopy erase;
    TileCopy draw;
};

using Spectrum = std::span<const int32_t, VBMP3_SPECTRUM_VALUES>;

inline constexpr int kTileSize = 16;

// The copy that shows the dancer as it stands: pose row, pink-legged column while high.
TileCopy dancerTile(const DancerState& state);

// One frame of the dance: r is a uniform value in [0, 1).
DancerFrame dancerFrame(const DancerState& state, const DancerRun& run, Spectrum specA,
                        Spectrum specB, float r);
