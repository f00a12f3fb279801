// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Id3Tags.h"
#include "Source.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vbmp3 {

// What playback takes from a file's text tags besides title and artist: ReplayGain and loop
// points. The same names are used in Vorbis comments, ID3v2 TXXX frames, APEv2 items and MP4
// freeform atoms, so every reader hands its (name, value) pairs to one place.
struct PlaybackTags {
    TagText text;
    std::optional<double> trackGainDb; // against the ReplayGain reference (-18 LUFS)
    std::optional<double> trackPeak;
    std::optional<int64_t> loopStart;
    std::optional<int64_t> loopLength;
    std::optional<int64_t> loopEnd;

    // One tag: the name in any case ("REPLAYGAIN_TRACK_GAIN", "LOOPSTART", "TITLE", Opus's
    // "R128_TRACK_GAIN"…) and its text. Values that do not parse are ignored; the first value
    // of a name wins.
    void add(std::string_view name, std::string_view value);
    // A Vorbis comment, "NAME=value"; an entry without '=' is ignored.
    void addComment(std::string_view comment);
    // Copies what was found into meta: title and artist where meta has none, gain, peak and
    // loop points (LOOPLENGTH before LOOPEND when both are given).
    void fillMeta(TrackMeta& meta) const;
};

// The comments of a Vorbis comment block (vendor, count, comments), as FLAC's VORBIS_COMMENT
// block, Vorbis's comment header and Opus's OpusTags carry it after their own mark. Counts and
// lengths are not trusted: a comment that runs past the block ends the reading, and what was
// read before it stays.
void readCommentBlock(std::span<const uint8_t> block, PlaybackTags& tags);

// The comments as a decoder library lists them (libvorbis's vorbis_comment, libopusfile's
// OpusTags: a count, the texts and their lengths).
template <typename CommentList> void addComments(const CommentList& list, PlaybackTags& tags) {
    for (int i = 0; i < list.comments; ++i) {
        if (list.user_comments[i] && list.comment_lengths[i] >= 0)
            tags.addComment({list.user_comments[i], size_t(list.comment_lengths[i])});
    }
}

} // namespace vbmp3
