// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommentTags.h"
#include "InputFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vbmp3 {

enum class Mp4Codec { Aac, Alac };

// Why an MP4 file is not played, in one place so the reason can be told.
enum class Mp4Refusal {
    None,
    NotMp4,
    Damaged,
    NoAudioTrack,
    OtherCodec,
};
const char* describe(Mp4Refusal refusal);

// The sound of one sample (an AAC access unit, an ALAC packet), inside one of the file's mdat
// boxes.
struct Mp4Sample {
    int64_t offset = 0;
    uint32_t size = 0;
};

// The first audio track of an MP4/M4A file that holds AAC or ALAC, as its boxes describe it.
// Every sample lies inside an mdat box and the file: the table ends at the first that does not.
struct Mp4Track {
    Mp4Codec codec = Mp4Codec::Aac;
    std::vector<uint8_t> decoderConfig; // AAC's AudioSpecificConfig
    int channels = 0;                   // as the sample entry says
    int rate = 0;
    uint32_t bitrate = 0; // bits per second, as the esds says; 0 unknown
    uint32_t mediaTimescale = 0;
    uint32_t movieTimescale = 0;
    std::vector<Mp4Sample> samples;
    uint32_t sampleDuration = 0; // the first sample's, in the media's units
    int64_t mediaDuration = 0;   // of the samples kept, in the media's units
    // The edit that plays: where it starts in the media's units, and how long it is in the
    // movie's (0: to the end).
    bool hasEdit = false;
    int64_t editStart = 0;
    int64_t editDuration = 0;
    // iTunes' gapless note, in output frames.
    bool hasGaplessNote = false;
    int64_t notePriming = 0;
    int64_t noteFrames = 0;
    PlaybackTags tags;
};

struct Mp4ReadResult {
    std::optional<Mp4Track> track;
    Mp4Refusal refusal = Mp4Refusal::None;
};

// Walks the file's boxes; bounded by the file's size whatever the boxes claim.
Mp4ReadResult readMp4(const InputFile& file);

} // namespace vbmp3
