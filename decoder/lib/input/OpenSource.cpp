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
#include "OggPages.h"
#include "OpusSource.h"
#include "RiffReader.h"
#include "Sniff.h"
#include "Source.h"
#include "StreamTags.h"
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
// A stream is mostly audio: a file where frames fill less than this share of what follows
// its tags is something else that happens to hold a few frame-like bytes.
constexpr int64_t kMinAudioShareDivisor = 4;

// Finds where the frames start by reading the leading tags, ends them where trailing tags begin,
// and refuses a span that is mostly not audio. Tags are then gathered in this order: the leading
// tags, ID3v1, the caller's `outside` text, then APE items.
std::unique_ptr<Source> openMpeg(std::shared_ptr<InputFile> file, int64_t begin, int64_t end,
                                 const TagText& outside = {}) {
    PlaybackTags tags;
    const auto start = readLeadingTags(*file, begin, end, tags.text, &tags);
    if (!start)
        return nullptr;
    // The max keeps the frame span from going negative when trailing tags appear to start before
    // the frames do.
    const int64_t framesEnd = std::max(*start, trailingTagsStart(*file, *start, end));
    const auto map = mapMpegStream(*file, *start, framesEnd, kSniffBytes);
    // For example, with 1,000,000 bytes between the frames' start and the trailing tags, at least
    // 250,000 of them must be mapped as audio.
    if (!map || map->audioBytes * kMinAudioShareDivisor < framesEnd - *start)
        return nullptr;
    tags.text.fillFrom(readId3v1(*file, begin, end));
    tags.text.fillFrom(outside);
    readApeItems(*file, *start, end, tags);
    return MpegSource::open(std::move(file), *map, tags);
}

// Refusals with a message end the search for a reader; a plain nullptr, for a form that is not
// WAVE, lets later kinds try the file.
Opened openRiff(std::shared_ptr<InputFile> file, const RiffInfo& riff) {
    // A negative dataBegin means no data chunk was found; otherwise a data chunk with no bytes
    // counts as an empty file.
    if (riff.dataBegin < 0 || riff.dataEnd <= riff.dataBegin)
        return Opened::refused(riff.dataBegin < 0 ? "WAV file without audio" : "empty WAV file");
    const bool wave = riff.form == "WAVE";
    // Format tags 0x50 and 0x55 in a WAVE file, like the RMP3 form, send the data chunk to the
    // MPEG reader, which receives the INFO title and artist as outside tags.
    const bool mpegInWave =
        wave && riff.hasFormat && (riff.formatTag == 0x50 || riff.formatTag == 0x55);
    if (riff.form == "RMP3" || mpegInWave)
        return openMpeg(std::move(file), riff.dataBegin, riff.dataEnd, {riff.title, riff.artist});
    if (!wave)
        return nullptr;
    return openWavSource(std::move(file), riff);
}

} // namespace

Opened openFlacSource(std::shared_ptr<InputFile> file) {
    return FlacSource::open(std::move(file));
}

// Only the tag headers are read until the stream's mark is found, so MP3 files pay nothing
// for this.
Opened openId3TaggedFlacSource(std::shared_ptr<InputFile> file) {
    // An offset of 0 means no leading tags, so a plain FLAC file is left to openFlacSource; only a
    // tagged file whose tags are followed by the mark is opened here.
    const int64_t at = leadingTagsEnd(*file, 0, file->size()).value_or(0);
    uint8_t mark[4];
    if (at == 0 || file->readAt(at, mark, 4) != 4 || std::memcmp(mark, "fLaC", 4) != 0)
        return nullptr;
    TagText tags;
    readLeadingTags(*file, 0, file->size(), tags);
    return FlacSource::open(std::move(file), at, tags);
}

// Vorbis is tried before Opus, and each returns nothing for a stream of another kind. Only when
// neither opens does oggRefusal explain why.
Opened openOggSource(std::shared_ptr<InputFile> file) {
    if (auto vorbis = VorbisSource::open(file))
        return vorbis;
    if (auto opus = OpusSource::open(file))
        return opus;
    return Opened::refused(oggRefusal(*file));
}

Opened openRiffSource(std::shared_ptr<InputFile> file) {
    RiffInfo riff;
    if (!readRiff(*file, riff))
        return nullptr;
    return openRiff(std::move(file), riff);
}

Opened openMpegSource(std::shared_ptr<InputFile> file) {
    const int64_t size = file->size();
    return openMpeg(std::move(file), 0, size);
}

namespace {

// Names of formats that are not sound are checked first; then the kind table is walked in order,
// and the first row whose probe matches and that opens the file, refuses it with a reason, or
// forbids other rows decides the result.
std::unique_ptr<Source> openAnySource(const char* path, std::string& failure) {
    auto file = InputFile::open(path, &failure);
    if (!file)
        return nullptr;
    // The zeroed buffer covers both the probe and the signature check, and the span holds only the
    // bytes actually read, so a short file gives a short head.
    uint8_t bytes[std::max(kProbeBytes, kFileSignatureBytes)] = {};
    const std::span head(bytes, file->readAt(0, bytes, sizeof bytes));
    if (const std::string_view other = otherFormatName(head); !other.empty()) {
        failure = "not a sound file: " + std::string(other);
        return nullptr;
    }
    for (const KindRow& row : kindTable()) {
        if (!row.probe(head))
            continue;
        Opened opened = row.open(file);
        // A row that neither opened nor explained, and lets others try, passes the file on to the
        // next matching row.
        if (opened.source || !opened.refusal.empty() || !row.othersMayTry) {
            if (!opened.source)
                failure = opened.refusal.empty() ? std::string(row.refusal) : opened.refusal;
            return std::move(opened.source);
        }
    }
    failure = "not a sound file";
    return nullptr;
}

} // namespace

// On success the failure text is cleared, and a null `failure` is accepted.
std::unique_ptr<Source> openSource(const char* path, std::string* failure) {
    std::string why;
    auto source = openAnySource(path, why);
    if (failure)
        *failure = source ? std::string() : why;
    return source;
}

} // namespace vbmp3
