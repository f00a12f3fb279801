// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommentTags.h"
#include "Id3Tags.h"
#include "InputFile.h"

#include <cstdint>
#include <optional>

namespace vbmp3 {

// The tags taggers write around a stream of any kind: ID3v2 tags in front of it, an APEv2 tag
// and an ID3v1 tag behind it (the APEv2 tag before the ID3v1 one when both are there).

// Where the ID3v2 tags at the start of [begin, end) end (begin when there are none); nullopt when
// a tag claims more than the file holds (a corrupt file, not a long tag). Reads only their
// headers.
std::optional<int64_t> leadingTagsEnd(const InputFile& file, int64_t begin, int64_t end);

// As leadingTagsEnd, and the tags' title and artist into `tags` (their user-defined texts into
// `playback`, when given).
std::optional<int64_t> readLeadingTags(const InputFile& file, int64_t begin, int64_t end,
                                       TagText& tags, PlaybackTags* playback = nullptr);

// Where the stream in [begin, end) ends: before an ID3v1 tag, and before an APEv2 tag ahead of
// it or alone. An APEv2 tag written with only its footer starts with no mark of its own, so it
// is found from the footer, or it would read as garbage cut into the stream's last frame.
int64_t trailingTagsStart(const InputFile& file, int64_t begin, int64_t end);

// The text items of the APEv2 tag that ends [begin, end) (before an ID3v1 tag).
void readApeItems(const InputFile& file, int64_t begin, int64_t end, PlaybackTags& tags);

} // namespace vbmp3
