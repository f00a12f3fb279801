// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommentTags.h"
#include "InputFile.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vbmp3 {

// The longest packet of any codec played from Ogg: Opus's 120 ms at 48 kHz.
inline constexpr int kMaxOpusPacketFrames = 5760;

// The header of one Ogg page as it lies in a file.
struct OggPage {
    int64_t offset = 0;
    int64_t headerBytes = 0; // 27 + the lacing values
    int64_t bodyBytes = 0;
    uint8_t flags = 0;
    int64_t granule = -1;
    uint32_t serial = 0;
    uint32_t sequence = 0;
    std::vector<uint8_t> lacing;

    bool firstOfStream() const { return flags & 0x02; }
    int64_t end() const { return offset + headerBytes + bodyBytes; }
    // Packets that end on this page.
    int packetsEnding() const;
};

// The page whose header starts at `at`, if a whole one lies before `end`. Only the header is
// checked, not the page's CRC.
std::optional<OggPage> readOggPage(const InputFile& file, int64_t at, int64_t end);

// The first page of the stream whose first packet starts with `idMark`, among the streams that
// begin the file (a Skeleton stream or another may come before it); nullopt when none does.
std::optional<OggPage> oggStreamStart(const InputFile& file, int64_t end, std::string_view idMark);

// Why an Ogg file neither reader opens is refused, in a listener's words: the codec its streams
// are of, or that it is damaged.
std::string oggRefusal(const InputFile& file);

// Sets the CRC of a whole page held in memory.
void setOggPageCrc(std::span<uint8_t> page);

// Where the links of the chained stream that start with `idMark` (their first packet) end:
// the offset of the first later link that has no stream of that kind, else `end`. Reads page
// headers only, but every one of them: for files the decoder refused.
int64_t oggLinksEnd(const InputFile& file, int64_t end, std::string_view idMark);

// Edits that turn the first link's comment packet into `emptyComment` followed by zeros, keeping
// its size and so every page boundary: a damaged comment header then costs the tags and not
// the sound. Empty when the packet is not where the format puts it or is smaller than the
// replacement.
std::vector<ByteEdit> blankCommentPacket(const InputFile& file, int64_t end,
                                         std::string_view idMark,
                                         std::span<const uint8_t> emptyComment);

// The tags of a stream whose first comment packet the decoder refused and was shown blanked
// (openOggRepaired's last step): read from the file's own packet, after its codec's `mark`, as
// far as they are whole on its first page, where title and artist come.
void readRefusedComments(const InputFile& file, int64_t end, std::string_view idMark,
                         std::span<const uint8_t> mark, PlaybackTags& tags);

// Opens the stream the way a player should when the decoder refuses it: as it is; else only its
// links of the first link's kind (`idMark`), if a link of another codec follows them; else
// those links with the first comment packet blanked to `emptyComment`, so a damaged comment
// header costs the tags and not the sound. `open(end, edits)` opens [0, end) with the edits.
template <typename Open>
bool openOggRepaired(const InputFile& file, std::string_view idMark,
                     std::span<const uint8_t> emptyComment, Open open) {
    const int64_t size = file.size();
    if (open(size, std::vector<ByteEdit>{}))
        return true;
    const int64_t end = oggLinksEnd(file, size, idMark);
    if (end < size && open(end, std::vector<ByteEdit>{}))
        return true;
    auto edits = blankCommentPacket(file, end, idMark, emptyComment);
    return !edits.empty() && open(end, std::move(edits));
}

// What the last pages of [0, end) say about the end of the stream: the granule positions of
// its last three pages that have one, newest first (-1 where not seen), and the packets that
// end between them. A decoder's length is the last one less the start, so it is believed only
// when the packets since the page before can reach it.
struct OggTail {
    int64_t last = -1;
    int64_t previous = -1;
    int64_t before = -1;
    int64_t packetsToLast = 0;     // ending on the pages after `previous`, up to `last`
    int64_t packetsToPrevious = 0; // ending on the pages after `before`, up to `previous`

    bool believable(int64_t maxFramesPerPacket) const;
    // The newest of the earlier positions that can be trusted to decode from, to find where
    // the stream really ends; -1 for none (decode it all).
    int64_t anchor(int64_t maxFramesPerPacket) const;
};
OggTail readOggTail(const InputFile& file, int64_t end);

} // namespace vbmp3
