// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "InputFile.h"

#include <cstdint>
#include <span>
#include <string>

namespace vbmp3 {

struct PlaybackTags;

// Title and artist as UTF-8; empty where a tag has none.
struct TagText {
    std::string title;
    std::string artist;

    void fillFrom(const TagText& other) {
        if (title.empty())
            title = other.title;
        if (artist.empty())
            artist = other.artist;
    }
};

// Bytes of an ID3v2 tag read at most (besides never more than the file holds): enough for
// title and artist behind large cover pictures, while no tag decides alone how much memory
// opening takes.
inline constexpr int64_t kMaxId3v2ReadBytes = 16 * 1024 * 1024;

// Title and artist of a whole ID3v2 tag (versions 2.2 to 2.4) in `tag`, header included. Reads
// each frame header once: linear in the tag's size whatever its frames. With `playback`, its
// user-defined text frames (TXXX: description and value) go there too.
TagText parseId3v2(std::span<const uint8_t> tag, PlaybackTags* playback = nullptr);

// Title and artist of an ID3v1 tag in the last 128 bytes of [begin, end) of file.
TagText readId3v1(const InputFile& file, int64_t begin, int64_t end);

} // namespace vbmp3
