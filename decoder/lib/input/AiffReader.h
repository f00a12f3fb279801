// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommentTags.h"
#include "InputFile.h"

#include <array>
#include <cstdint>

namespace vbmp3 {

// What an AIFF or AIFF-C file's chunks say. The first COMM and the first SSND chunk count.
// Sizes are clamped to the file: a chunk that claims more than the file holds ends at its end.
struct AiffInfo {
    bool aifc = false;
    bool hasCommon = false; // a COMM chunk long enough for its kind
    int channels = 0;
    int64_t claimedFrames = 0;           // COMM's count; 0 says nothing
    int bits = 0;                        // COMM's sample size
    double rate = 0;                     // NaN when the 80-bit value is not a finite number
    std::array<uint8_t, 10> rateBytes{}; // as stored
    std::array<char, 4> compression{'N', 'O', 'N', 'E'};
    // The sample data: from SSND's offset to its end; -1 without an SSND chunk. Empty when the
    // offset points past the chunk.
    int64_t soundBegin = -1;
    int64_t soundEnd = -1;
    // Title from NAME, artist from AUTH, else from the ID3 chunk.
    PlaybackTags tags;
};

// Reads the chunk list of an AIFF or AIFF-C file; false when the file does not start like one.
bool readAiff(const InputFile& file, AiffInfo& info);

// An 80-bit IEEE 754 extended number, big-endian, as COMM stores the rate; NaN when it is not
// finite.
double extendedToDouble(const std::array<uint8_t, 10>& bytes);

} // namespace vbmp3
