// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StreamTags.h"

#include "ByteOrder.h"
#include "Sniff.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace vbmp3 {

namespace {

constexpr int kMaxLeadingTags = 4;
// An APEv2 tag's items are read this far: text items come long before this, pictures may not.
constexpr int64_t kMaxApeBytes = 256 * 1024;
constexpr int64_t kId3v1Bytes = 128;
constexpr int64_t kApeFooterBytes = 32;

// The end of [begin, end) before an ID3v1 tag, if there is one.
int64_t beforeId3v1(const InputFile& file, int64_t begin, int64_t end) {
    uint8_t mark[3];
    if (end - begin >= kId3v1Bytes && file.readAt(end - kId3v1Bytes, mark, 3) == 3 &&
        std::memcmp(mark, "TAG", 3) == 0)
        return end - kId3v1Bytes;
    return end;
}

// The APEv2 tag that ends [begin, end): where its items start and end, and how many there are.
struct ApeTag {
    int64_t begin = 0; // its header, if it has one, else its first item
    int64_t itemsBegin = 0;
    int64_t itemsEnd = 0; // its footer
    uint32_t count = 0;
};

std::optional<ApeTag> apeTagEnding(const InputFile& file, int64_t begin, int64_t end) {
    uint8_t footer[kApeFooterBytes];
    if (end - begin < kApeFooterBytes ||
        file.readAt(end - kApeFooterBytes, footer, sizeof footer) != sizeof footer ||
        std::memcmp(footer, "APETAGEX", 8) != 0)
        return std::nullopt;
    const int64_t bytes = le32(footer + 12); // the items and the footer
    const bool header = le32(footer + 20) & 0x80000000u;
    const int64_t whole = bytes + (header ? kApeFooterBytes : 0);
    if (bytes < kApeFooterBytes || whole > end - begin)
        return std::nullopt;
    return ApeTag{end - whole, end - bytes, end - kApeFooterBytes, le32(footer + 16)};
}

} // namespace

std::optional<int64_t> leadingTagsEnd(const InputFile& file, int64_t begin, int64_t end) {
    int64_t at = begin;
    for (int i = 0; i < kMaxLeadingTags; ++i) {
        uint8_t head[10];
        if (file.readAt(at, head, sizeof head) != sizeof head)
            break;
        const int64_t tagBytes = id3v2TagSize(head);
        if (tagBytes == 0)
            break;
        if (tagBytes > end - at)
            return std::nullopt;
        at += tagBytes;
    }
    return at;
}

std::optional<int64_t> readLeadingTags(const InputFile& file, int64_t begin, int64_t end,
                                       TagText& tags, PlaybackTags* playback) {
    const auto tagsEnd = leadingTagsEnd(file, begin, end);
    if (!tagsEnd)
        return std::nullopt;
    for (int64_t at = begin; at < *tagsEnd;) {
        uint8_t head[10];
        file.readAt(at, head, sizeof head);
        const int64_t tagBytes = id3v2TagSize(head);
        std::vector<uint8_t> tag(size_t(std::min(tagBytes, kMaxId3v2ReadBytes)));
        tag.resize(file.readAt(at, tag.data(), tag.size()));
        tags.fillFrom(parseId3v2(tag, playback));
        at += tagBytes;
    }
    return tagsEnd;
}

int64_t trailingTagsStart(const InputFile& file, int64_t begin, int64_t end) {
    end = beforeId3v1(file, begin, end);
    if (const auto ape = apeTagEnding(file, begin, end))
        return ape->begin;
    return end;
}

void readApeItems(const InputFile& file, int64_t begin, int64_t end, PlaybackTags& tags) {
    const auto ape = apeTagEnding(file, begin, beforeId3v1(file, begin, end));
    if (!ape)
        return;
    std::vector<uint8_t> items(
        size_t(std::min<int64_t>(ape->itemsEnd - ape->itemsBegin, kMaxApeBytes)));
    items.resize(file.readAt(ape->itemsBegin, items.data(), items.size()));
    size_t at = 0;
    for (uint32_t i = 0; i < ape->count && items.size() - at >= 9; ++i) {
        const uint32_t valueBytes = le32(items.data() + at);
        const uint32_t flags = le32(items.data() + at + 4);
        at += 8;
        const auto keyEnd = std::find(items.begin() + ptrdiff_t(at), items.end(), uint8_t{0});
        if (keyEnd == items.end())
            return;
        const size_t keyBytes = size_t(keyEnd - items.begin()) - at;
        const std::string_view key(reinterpret_cast<const char*>(items.data() + at), keyBytes);
        at += keyBytes + 1;
        if (valueBytes > items.size() - at)
            return;
        // Text only: binary items and external references carry no tag text.
        if ((flags & 0x6) == 0)
            tags.add(key, std::string_view(reinterpret_cast<const char*>(items.data() + at),
                                           valueBytes));
        at += valueBytes;
    }
}

} // namespace vbmp3
