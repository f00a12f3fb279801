// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace vbmp3 {

// What a FLAC stream's STREAMINFO block says.
struct FlacStreamInfo {
    int minBlock = 0;
    int maxBlock = 0;
    int64_t maxFrameBytes = 0; // 0: unknown
    int rate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    int64_t totalFrames = 0; // 0: unknown
};

inline constexpr size_t kFlacStreamInfoBytes = 34;

// nullopt when the block's fields are out of the format's range (no rate, a block size below 16).
std::optional<FlacStreamInfo> parseFlacStreamInfo(std::span<const uint8_t> body);
// Writes a total into a STREAMINFO block's body.
void setFlacTotalFrames(std::span<uint8_t> body, int64_t totalFrames);

// A frame header: the first sample of its block and the block's length.
struct FlacFrameHeader {
    int64_t firstFrame = 0;
    int blockSize = 0;
};

// The frame header at data[0], if its sync code, reserved bits and CRC-8 are right and it fits
// the stream (same channel count, rate and sample size where the header gives them). A stream
// of fixed-size blocks numbers its frames: `nominalBlock` makes them samples.
std::optional<FlacFrameHeader> parseFlacFrameHeader(std::span<const uint8_t> data,
                                                    const FlacStreamInfo& info, int nominalBlock);

// The end of a stream's last frame: in samples, and in bytes of the tail it was found in.
struct FlacStreamEnd {
    int64_t frames = 0;
    size_t bytes = 0;
};

// How many bytes the frame at the start of `from` takes when it decodes whole; nullopt when it
// does not (cut short, damaged).
using FlacWholeFrame = std::function<std::optional<size_t>(std::span<const uint8_t> from)>;

// Where the stream's last whole frame ends, from `tail`, the stream's last bytes (with
// `fromFirstFrame`, all of them). Only a frame that continues the stream's own numbering counts:
// one that follows a frame before it in the tail, or the first frame of a whole stream. So
// whatever follows the last frame (tags, junk, a frame of another file) adds nothing and costs
// nothing. nullopt when no frame in the tail can be shown whole.
std::optional<FlacStreamEnd> flacStreamEnd(std::span<const uint8_t> tail,
                                           const FlacStreamInfo& info, int nominalBlock,
                                           bool fromFirstFrame, const FlacWholeFrame& whole);

} // namespace vbmp3
