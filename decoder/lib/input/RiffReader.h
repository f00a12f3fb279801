// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "InputFile.h"

#include <cstdint>
#include <span>
#include <string>

namespace vbmp3 {

// What a RIFF file's chunks say (RF64, BW64 and Wave64 too). Sizes are clamped to the file: a
// data chunk that claims more than the file holds, 0 bytes, all ones, or a size that wrapped
// past 4 GiB ends at the end of the file. The first fmt and the first data chunk count.
struct RiffInfo {
    std::string form;         // "WAVE" (for Wave64 too), "RMP3", ...
    bool hasFormat = false;   // a fmt chunk of at least 16 bytes
    uint16_t formatTag = 0;   // 1 PCM, 3 float, 0x50/0x55 MPEG, 0xFFFE extensible
    int64_t formatBegin = -1; // the fmt chunk's body
    int64_t formatEnd = -1;
    int64_t dataBegin = -1; // -1: no data chunk
    int64_t dataEnd = -1;
    int64_t factFrames = -1; // the fact chunk's sample count: what compressed data holds
    std::string title;       // LIST/INFO INAM, UTF-8
    std::string artist;      // LIST/INFO IART, UTF-8
};

// Whether a file's first bytes (40 for Wave64) are those of a RIFF, RF64 or Wave64 file.
bool startsAsRiff(std::span<const uint8_t> head);

// Reads the chunk list of a RIFF, RF64 or Wave64 file; false when the file does not start
// like one.
bool readRiff(const InputFile& file, RiffInfo& info);

} // namespace vbmp3
