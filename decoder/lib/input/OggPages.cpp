// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "OggPages.h"
#include "ByteOrder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

namespace vbmp3 {

namespace {

constexpr size_t kHeadBytes = 27;
constexpr int64_t kMaxPageBytes = kHeadBytes + 255 + 255 * 255;
// Pages of other streams (a skeleton, a second track) passed over while the headers of the
// first one are looked for.
constexpr int kMaxHeaderPages = 256;
constexpr int64_t kMaxFalseCrcBytes = 4 * 1024 * 1024;

std::optional<OggPage> pageFromBytes(std::span<const uint8_t> b, int64_t offset) {
    if (b.size() < kHeadBytes || std::memcmp(b.data(), "OggS", 4) != 0 || b[4] != 0)
        return std::nullopt;
    OggPage page;
    page.offset = offset;
    page.flags = b[5];
    page.granule = int64_t(le64(&b[6]));
    page.serial = le32(&b[14]);
    page.sequence = le32(&b[18]);
    page.headerBytes = int64_t(kHeadBytes) + b[26];
    if (b.size() < size_t(page.headerBytes))
        return std::nullopt;
    page.lacing.assign(b.begin() + kHeadBytes, b.begin() + page.headerBytes);
    page.bodyBytes = std::accumulate(page.lacing.begin(), page.lacing.end(), int64_t(0));
    return page;
}

// The next page header at or after `at`, found by its capture pattern.
std::optional<OggPage> findOggPage(const InputFile& file, int64_t at, int64_t end) {
    std::vector<uint8_t> chunk(64 * 1024);
    while (at < end) {
        const size_t want = size_t(std::min<int64_t>(int64_t(chunk.size()), end - at));
        const size_t got = file.readAt(at, chunk.data(), want);
        if (got < kHeadBytes)
            return std::nullopt;
        for (size_t i = 0; i + 4 <= got;) {
            const void* hit = memmem(chunk.data() + i, got - i, "OggS", 4);
            if (!hit)
                break;
            const auto k = size_t(static_cast<const uint8_t*>(hit) - chunk.data());
            // Read from the chunk where the header lies in it: a file full of false patterns
            // costs no read each.
            auto page = k + kHeadBytes + 255 <= got
                            ? pageFromBytes(std::span(chunk).subspan(k, got - k), at + int64_t(k))
                            : readOggPage(file, at + int64_t(k), end);
            if (page && page->end() <= end)
                return page;
            i = k + 1;
        }
        // The pattern may straddle this chunk and the next.
        at += int64_t(got) - 3;
    }
    return std::nullopt;
}

// The CRC-32 of Ogg pages: polynomial 0x04c11db7, not reflected, starting from 0.
uint32_t oggCrc(uint32_t crc, std::span<const uint8_t> bytes) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = r & 0x80000000u ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    for (const uint8_t b : bytes)
        crc = (crc << 8) ^ table[((crc >> 24) ^ b) & 0xff];
    return crc;
}

// Whether a whole page in memory carries its own CRC: the field itself counts as zeros.
bool crcMatches(std::span<const uint8_t> page) {
    if (page.size() < kHeadBytes)
        return false;
    const uint8_t zeros[4] = {};
    uint32_t crc = oggCrc(0, page.first(22));
    crc = oggCrc(crc, zeros);
    crc = oggCrc(crc, page.subspan(26));
    return crc == le32(&page[22]);
}

} // namespace

std::optional<OggPage> oggStreamStart(const InputFile& file, int64_t end, std::string_view idMark) {
    std::vector<char> mark(idMark.size());
    int64_t at = 0;
    for (int i = 0; i < kMaxHeaderPages; ++i) {
        auto page = readOggPage(file, at, end);
        if (!page || !page->firstOfStream())
            return std::nullopt;
        if (file.readAt(page->offset + page->headerBytes, mark.data(), mark.size()) ==
                mark.size() &&
            std::string_view(mark.data(), mark.size()) == idMark)
            return page;
        at = page->end();
    }
    return std::nullopt;
}

std::string oggRefusal(const InputFile& file) {
    struct Codec {
        std::string_view mark;
        std::string_view refusal;
    };
    using namespace std::string_view_literals;
    static constexpr Codec kCodecs[] = {
        {"\x01vorbis"sv, "damaged Ogg Vorbis file"},
        {"OpusHead"sv, "damaged Opus file"},
        {"\x7f"
         "FLAC"sv,
         "unsupported Ogg codec: FLAC"},
        {"Speex   "sv, "unsupported Ogg codec: Speex"},
        {"\x80theora"sv, "an Ogg video (Theora)"},
        {"\x80"
         "daala"sv,
         "an Ogg video (Daala)"},
        {"OVP80"sv, "an Ogg video (VP8)"},
        {"PCM     "sv, "unsupported Ogg codec: PCM"},
        {"CELT    "sv, "unsupported Ogg codec: CELT"},
    };
    for (const Codec& codec : kCodecs) {
        if (oggStreamStart(file, file.size(), codec.mark))
            return std::string(codec.refusal);
    }
    return oggStreamStart(file, file.size(), {}) ? "unsupported Ogg codec" : "damaged Ogg file";
}

int OggPage::packetsEnding() const {
    return int(std::count_if(lacing.begin(), lacing.end(), [](uint8_t v) { return v < 255; }));
}

std::optional<OggPage> readOggPage(const InputFile& file, int64_t at, int64_t end) {
    uint8_t head[kHeadBytes + 255];
    if (at < 0 || end - at < int64_t(kHeadBytes))
        return std::nullopt;
    const size_t got = file.readAt(at, head, size_t(std::min<int64_t>(sizeof head, end - at)));
    auto page = pageFromBytes({head, got}, at);
    if (!page || page->end() > end)
        return std::nullopt;
    return page;
}

void setOggPageCrc(std::span<uint8_t> page) {
    if (page.size() < kHeadBytes || page.size() < kHeadBytes + page[26])
        return;
    std::fill_n(page.begin() + 22, 4, 0);
    const uint32_t crc = oggCrc(0, page);
    for (int i = 0; i < 4; ++i)
        page[22 + size_t(i)] = uint8_t(crc >> (8 * i));
}

int64_t oggLinksEnd(const InputFile& file, int64_t end, std::string_view idMark) {
    int64_t groupAt = -1;
    bool groupHasMark = false;
    bool firstGroup = true;
    bool inGroup = false;
    std::vector<uint8_t> mark(idMark.size());
    for (auto page = findOggPage(file, 0, end); page; page = findOggPage(file, page->end(), end)) {
        if (page->firstOfStream()) {
            if (!inGroup) {
                groupAt = page->offset;
                groupHasMark = false;
                inGroup = true;
            }
            groupHasMark = groupHasMark || (file.readAt(page->offset + page->headerBytes,
                                                        mark.data(), mark.size()) == mark.size() &&
                                            std::equal(mark.begin(), mark.end(), idMark.begin()));
            continue;
        }
        if (inGroup && !firstGroup && !groupHasMark)
            return groupAt;
        if (inGroup)
            firstGroup = false;
        inGroup = false;
    }
    return inGroup && !firstGroup && !groupHasMark ? groupAt : end;
}

namespace {

// The first link's comment packet (its second packet) where it starts: the page, the offset of
// the packet in the page's body, and how many of its bytes lie on that page.
struct CommentPlace {
    OggPage page;
    int64_t inBody = 0;
    int64_t bytesHere = 0;
};

std::optional<CommentPlace> findCommentPacket(const InputFile& file, int64_t end,
                                              std::string_view idMark) {
    auto first = oggStreamStart(file, end, idMark);
    if (!first)
        return std::nullopt;
    // Walk the first stream's lacing values to where its second packet starts.
    int packet = 0;
    std::optional<OggPage> page = first;
    for (int pages = 0; page && pages < kMaxHeaderPages; ++pages) {
        if (page->serial == first->serial) {
            int64_t inBody = 0;
            for (size_t i = 0; i < page->lacing.size(); ++i) {
                if (packet == 1) {
                    int64_t here = 0;
                    for (size_t j = i; j < page->lacing.size(); ++j) {
                        here += page->lacing[j];
                        if (page->lacing[j] < 255)
                            break;
                    }
                    return CommentPlace{*page, inBody, here};
                }
                inBody += page->lacing[i];
                if (page->lacing[i] < 255)
                    ++packet;
            }
        }
        page = readOggPage(file, page->end(), end);
    }
    return std::nullopt;
}

} // namespace

std::vector<ByteEdit> blankCommentPacket(const InputFile& file, int64_t end,
                                         std::string_view idMark,
                                         std::span<const uint8_t> emptyComment) {
    const auto place = findCommentPacket(file, end, idMark);
    if (!place || place->bytesHere < int64_t(emptyComment.size()))
        return {};
    const OggPage& page = place->page;
    std::vector<uint8_t> bytes(size_t(page.end() - page.offset));
    if (file.readAt(page.offset, bytes.data(), bytes.size()) != bytes.size())
        return {};
    const size_t at = size_t(page.headerBytes + place->inBody);
    std::copy(emptyComment.begin(), emptyComment.end(), bytes.begin() + std::ptrdiff_t(at));
    std::fill(bytes.begin() + std::ptrdiff_t(at + emptyComment.size()),
              bytes.begin() + std::ptrdiff_t(at + size_t(place->bytesHere)), 0);
    setOggPageCrc(bytes);
    return {ByteEdit{page.offset, std::move(bytes)}};
}

void readRefusedComments(const InputFile& file, int64_t end, std::string_view idMark,
                         std::span<const uint8_t> mark, PlaybackTags& tags) {
    const auto place = findCommentPacket(file, end, idMark);
    if (!place)
        return;
    std::vector<uint8_t> packet(size_t(place->bytesHere));
    packet.resize(file.readAt(place->page.offset + place->page.headerBytes + place->inBody,
                              packet.data(), packet.size()));
    if (packet.size() >= mark.size() && std::equal(mark.begin(), mark.end(), packet.begin()))
        readCommentBlock(std::span(packet).subspan(mark.size()), tags);
}

namespace {

// Whether `to` can follow `from` with `packets` packets between them.
bool reachable(int64_t from, int64_t to, int64_t packets, int64_t maxFramesPerPacket) {
    return from >= 0 && to >= from && (to - from) / maxFramesPerPacket <= packets + 1;
}

} // namespace

bool OggTail::believable(int64_t maxFramesPerPacket) const {
    return last < 0 || (previous < 0 && before < 0) ||
           reachable(previous, last, packetsToLast, maxFramesPerPacket);
}

int64_t OggTail::anchor(int64_t maxFramesPerPacket) const {
    if (previous >= 0 &&
        (before < 0 || reachable(before, previous, packetsToPrevious, maxFramesPerPacket)))
        return previous;
    return before >= 0 && before <= last ? before : -1;
}

namespace {

// The tail as the whole pages in [start, end) show it; nullopt when false pages cost too much.
std::optional<OggTail> tailWithin(const InputFile& file, int64_t start, int64_t end) {
    OggTail tail;
    std::vector<uint8_t> buf(size_t(end - start));
    buf.resize(file.readAt(start, buf.data(), buf.size()));
    std::vector<OggPage> pages;
    // Bytes checksummed for headers that turn out false: a tail crafted full of them costs no
    // more than this, and is then taken at its word.
    int64_t falseBytes = 0;
    for (size_t i = 0; i + kHeadBytes <= buf.size();) {
        auto page = pageFromBytes(std::span(buf).subspan(i), start + int64_t(i));
        const size_t bytes = page ? size_t(page->headerBytes + page->bodyBytes) : 0;
        if (!page || i + bytes > buf.size() || !crcMatches(std::span(buf).subspan(i, bytes))) {
            falseBytes += int64_t(bytes);
            if (falseBytes >= kMaxFalseCrcBytes)
                return std::nullopt;
            ++i;
            continue;
        }
        pages.push_back(std::move(*page));
        i += bytes;
    }
    auto p = std::find_if(pages.rbegin(), pages.rend(),
                          [](const OggPage& page) { return page.granule != -1; });
    if (p == pages.rend())
        return tail;
    const uint32_t serial = p->serial;
    int64_t* granules[] = {&tail.last, &tail.previous, &tail.before};
    int64_t* packets[] = {&tail.packetsToLast, &tail.packetsToPrevious};
    // Packets that end on a page lie between the page before that has a position and this
    // page's own position.
    for (int found = 0; p != pages.rend(); ++p) {
        if (p->serial != serial)
            continue;
        if (p->granule != -1) {
            *granules[found++] = p->granule;
            if (found == 3)
                break;
        }
        *packets[found - 1] += p->packetsEnding();
    }
    return tail;
}

} // namespace

OggTail readOggTail(const InputFile& file, int64_t end) {
    // Most streams show their last pages in the last few KiB: the window grows only when the
    // pages are large or the last ones disagree.
    for (int64_t window = 16 * 1024;; window *= 4) {
        const int64_t start = std::max<int64_t>(0, end - std::min(window, 3 * kMaxPageBytes));
        const auto tail = tailWithin(file, start, end);
        if (!tail)
            return {};
        if (start == 0 || window >= 3 * kMaxPageBytes || tail->before >= 0 ||
            (tail->previous >= 0 && tail->believable(kMaxOpusPacketFrames)))
            return *tail;
    }
}

} // namespace vbmp3
