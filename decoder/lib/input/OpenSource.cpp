// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AiffSource.h"
#include "CommentTags.h"
#include "FlacSource.h"
#include "Id3Tags.h"
#include "InputFile.h"
#include "Kinds.h"
#include "Mp4Source.h"
#include "MpegSource.h"
#include "MpegStreamMap.h"
#include "OpusSource.h"
#include "RiffReader.h"
#include "Sniff.h"
#include "Source.h"
#include "VorbisSource.h"
#include "WavSource.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace vbmp3 {

namespace {

// How far into a stream its first frames are looked for.
constexpr int64_t kSniffBytes = 128 * 1024;
constexpr int kMaxLeadingTags = 4;
// A stream is mostly audio: a file where frames fill less than this share of what follows
// its tags is something else that happens to hold a few frame-like bytes.
constexpr int64_t kMinAudioShareDivisor = 4;
// An APEv2 tag's items are read this far: text items come long before this, pictures may not.
constexpr int64_t kMaxApeBytes = 256 * 1024;

// The ID3v2 tags at the start of [begin, end): their title and artist, and where they end;
// nullopt when a tag claims more than the file holds (a corrupt file, not a long tag).
std::optional<int64_t> readLeadingTags(const InputFile& file, int64_t begin, int64_t end,
                                       TagText& tags, PlaybackTags* playback = nullptr) {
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
        std::vector<uint8_t> tag(size_t(std::min(tagBytes, kMaxId3v2ReadBytes)));
        tag.resize(file.readAt(at, tag.data(), tag.size()));
        tags.fillFrom(parseId3v2(tag, playback));
        at += tagBytes;
    }
    return at;
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The APEv2 tag that ends [begin, end) (before an ID3v1 tag): its text items. Items are read up
// to kMaxApeBytes of the tag, each bounded by what was read.
void readApeItems(const InputFile& file, int64_t begin, int64_t end, PlaybackTags& tags) {
    uint8_t id3v1[3];
    if (end - begin >= 128 && file.readAt(end - 128, id3v1, 3) == 3 &&
        std::memcmp(id3v1, "TAG", 3) == 0)
        end -= 128;
    uint8_t footer[32];
    if (end - begin < 32 || file.readAt(end - 32, footer, sizeof footer) != sizeof footer ||
        std::memcmp(footer, "APETAGEX", 8) != 0)
        return;
    const int64_t size = le32(footer + 12); // the items and the footer
    const uint32_t count = le32(footer + 16);
    if (size < 32 || size > end - begin)
        return;
    std::vector<uint8_t> items(size_t(std::min<int64_t>(size - 32, kMaxApeBytes)));
    items.resize(file.readAt(end - size, items.data(), items.size()));
    size_t at = 0;
    for (uint32_t i = 0; i < count && items.size() - at >= 9; ++i) {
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

// Where the frames of [begin, end) end: before an ID3v1 tag, and before an APEv2 tag ahead of
// it or alone. An APEv2 tag written with only its footer starts with no mark of its own, so it
// is found from the footer, or it would read as garbage cut into the last frame.
int64_t trailingTagsStart(const InputFile& file, int64_t begin, int64_t end) {
    uint8_t id3v1[3];
    if (end - begin >= 128 && file.readAt(end - 128, id3v1, 3) == 3 &&
        std::memcmp(id3v1, "TAG", 3) == 0)
        end -= 128;
    uint8_t footer[32];
    if (end - begin >= 32 && file.readAt(end - 32, footer, sizeof footer) == sizeof footer &&
        std::memcmp(footer, "APETAGEX", 8) == 0) {
        const int64_t items = le32(footer + 12); // the footer included
        const bool header = le32(footer + 20) & 0x80000000u;
        const int64_t bytes = items + (header ? 32 : 0);
        if (items >= 32 && bytes <= end - begin)
            end -= bytes;
    }
    return end;
}

std::unique_ptr<Source> openMpeg(std::shared_ptr<InputFile> file, int64_t begin, int64_t end,
                                 const TagText& outside = {}) {
    PlaybackTags tags;
    const auto start = readLeadingTags(*file, begin, end, tags.text, &tags);
    if (!start)
        return nullptr;
    const int64_t framesEnd = std::max(*start, trailingTagsStart(*file, *start, end));
    const auto map = mapMpegStream(*file, *start, framesEnd, kSniffBytes);
    if (!map || map->audioBytes * kMinAudioShareDivisor < framesEnd - *start)
        return nullptr;
    tags.text.fillFrom(readId3v1(*file, begin, end));
    tags.text.fillFrom(outside);
    readApeItems(*file, *start, end, tags);
    return MpegSource::open(std::move(file), *map, tags);
}

std::unique_ptr<Source> openRiff(std::shared_ptr<InputFile> file, const RiffInfo& riff) {
    if (riff.dataBegin < 0 || riff.dataEnd <= riff.dataBegin)
        return nullptr;
    const bool wave = riff.form == "WAVE";
    const bool mpegInWave =
        wave && riff.hasFormat && (riff.formatTag == 0x50 || riff.formatTag == 0x55);
    if (riff.form == "RMP3" || mpegInWave)
        return openMpeg(std::move(file), riff.dataBegin, riff.dataEnd, {riff.title, riff.artist});
    if (!wave)
        return nullptr;
    return openWavSource(std::move(file), riff);
}

} // namespace

std::unique_ptr<Source> openFlacSource(std::shared_ptr<InputFile> file) {
    return FlacSource::open(std::move(file));
}

// Only the tag headers are read until the stream's mark is found, so MP3 files pay nothing
// for this.
std::unique_ptr<Source> openId3TaggedFlacSource(std::shared_ptr<InputFile> file) {
    int64_t at = 0;
    for (int i = 0; i < kMaxLeadingTags; ++i) {
        uint8_t head[10];
        if (file->readAt(at, head, sizeof head) != sizeof head || id3v2TagSize(head) == 0)
            break;
        at += id3v2TagSize(head);
    }
    uint8_t mark[4];
    if (at == 0 || file->readAt(at, mark, 4) != 4 || std::memcmp(mark, "fLaC", 4) != 0)
        return nullptr;
    TagText tags;
    if (!readLeadingTags(*file, 0, file->size(), tags))
        return nullptr;
    return FlacSource::open(std::move(file), at, tags);
}

std::unique_ptr<Source> openOggSource(std::shared_ptr<InputFile> file) {
    if (auto vorbis = VorbisSource::open(file))
        return vorbis;
    return OpusSource::open(std::move(file));
}

std::unique_ptr<Source> openRiffSource(std::shared_ptr<InputFile> file) {
    RiffInfo riff;
    if (!readRiff(*file, riff))
        return nullptr;
    return openRiff(std::move(file), riff);
}

std::unique_ptr<Source> openMpegSource(std::shared_ptr<InputFile> file) {
    const int64_t size = file->size();
    return openMpeg(std::move(file), 0, size);
}

namespace {

std::unique_ptr<Source> openAnySource(const char* path, std::string& failure) {
    auto file = InputFile::open(path, &failure);
    if (!file)
        return nullptr;
    uint8_t bytes[std::max(kProbeBytes, kFileSignatureBytes)] = {};
    const std::span head(bytes, file->readAt(0, bytes, sizeof bytes));
    if (hasOtherFormatSignature(head)) {
        failure = "not a sound file";
        return nullptr;
    }
    for (const KindRow& row : kindTable()) {
        if (!row.probe(head))
            continue;
        if (auto source = row.open(file); source || !row.othersMayTry) {
            if (!source)
                failure = row.refusal;
            return source;
        }
    }
    failure = "not a sound file";
    return nullptr;
}

} // namespace

std::unique_ptr<Source> openSource(const char* path, std::string* failure) {
    std::string why;
    auto source = openAnySource(path, why);
    if (failure)
        *failure = source ? std::string() : why;
    return source;
}

} // namespace vbmp3
