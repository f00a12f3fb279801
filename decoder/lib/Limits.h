// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace vbmp3 {

// Sample rates a track may have. Below 1 kHz nothing is audible and the output would wait on
// huge periods; above 768 kHz no real file is recorded, and buffers grow with the rate.
inline constexpr int32_t minSampleRate = 1000;
inline constexpr int32_t maxSampleRate = 768000;
// Channels the output plays; a file with more is mixed down to stereo by its reader.
inline constexpr int32_t maxOutputChannels = 2;
// Channels a file may have before its reader mixes them down.
inline constexpr int32_t maxFileChannels = 64;

// Whether the output can play a stream of this rate and channel count.
constexpr bool playableFormat(int32_t rate, int32_t channels) {
    return rate >= minSampleRate && rate <= maxSampleRate && channels >= 1 &&
           channels <= maxOutputChannels;
}

} // namespace vbmp3
