// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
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

uint16_t flacCrc16(std::span<const uint8_t> data, uint16_t crc = 0);

// Where the stream's last whole frame ends, in samples, from `tail`, the last bytes of the
// stream: the last frame whose CRC-16 shows it whole up to the next frame or the end (a frame cut
// short is not played, so it does not count). nullopt when no frame in the tail can be shown
// whole.
std::optional<int64_t> flacLastFrameEnd(std::span<const uint8_t> tail, const FlacStreamInfo& info,
                                        int nominalBlock);

} // namespace vbmp3
