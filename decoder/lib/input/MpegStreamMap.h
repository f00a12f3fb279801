// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "InputFile.h"
#include "Sniff.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vbmp3 {

// A stretch of a file holding nothing but MPEG audio frames of one format.
struct MpegSegment {
    int64_t begin = 0; // file offsets
    int64_t end = 0;
    int64_t frames = 0;
    MpegHeader format;
    int64_t mutedFrames = 0; // at its start, see MpegPatch
    // Bytes enough for a frame were skipped before it: sound may be missing there. (A few
    // junk bytes between frames lose nothing.)
    bool afterLoss = false;
};

// Bytes served in place of the file's: zeros over the side information of a layer III frame
// whose bit reservoir lay in bytes that were skipped, so that it decodes as silence, not
// noise; or the true frame count over a wrong one in the encoder's header.
struct MpegPatch {
    int64_t at = 0; // file offset
    int bytes = 0;
    uint32_t value = 0; // big-endian over the bytes (zeros past four)
};

// What the frames of a stream really are, found by walking every frame header: the encoder's
// header frame is only a hint, garbage between frames is left out, and a change of format
// starts a new segment.
struct MpegStreamMap {
    std::vector<MpegSegment> segments;
    std::vector<MpegPatch> patches;
    int64_t audioFrames = 0; // encoder header frames not counted
    int64_t audioBytes = 0;
    // The header frame at the stream's start when one unbroken stream of one format follows
    // it: then it stays in front of the first segment with its frame count set to the frames
    // found, and its encoder delay and padding make the stream gapless.
    bool gapless = false;

    const MpegHeader& format() const { return segments.front().format; }
};

// Caps on what a map holds, whatever the file: pieces of audio between garbage (later frames
// are not played) and muted frames (later ones play as they are).
inline constexpr size_t kMaxMpegSegments = 65536;
inline constexpr size_t kMaxMpegPatches = 65536;

// Walks the frames of [begin, end) of file; nullopt when no stream starts there within
// `searchBytes` of begin.
std::optional<MpegStreamMap> mapMpegStream(const InputFile& file, int64_t begin, int64_t end,
                                           int64_t searchBytes);

} // namespace vbmp3
