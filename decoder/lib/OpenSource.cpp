#include "Id3Tags.h"
#include "InputFile.h"
#include "MpegSource.h"
#include "MpegStreamMap.h"
#include "RiffReader.h"
#include "Sniff.h"
#include "Source.h"
#include "WavSource.h"

#include <vector>

namespace vbmp3 {

namespace {

// How far into a stream its first frames are looked for.
constexpr int64_t kSniffBytes = 128 * 1024;
constexpr int kMaxLeadingTags = 4;
// A stream is mostly audio: a file where frames fill less than this share of what follows
// its tags is something else that happens to hold a few frame-like bytes.
constexpr int64_t kMinAudioShareDivisor = 4;

// The ID3v2 tags at the start of [begin, end): their title and artist, and where they end;
// nullopt when a tag claims more than the file holds (a corrupt file, not a long tag).
std::optional<int64_t> readLeadingTags(const InputFile& file, int64_t begin, int64_t end,
                                       TagText& tags) {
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
        tags.fillFrom(parseId3v2(tag));
        at += tagBytes;
    }
    return at;
}

std::unique_ptr<Source> openMpeg(std::shared_ptr<InputFile> file, int64_t begin, int64_t end,
                                 const TagText& outside = {}) {
    TagText tags;
    const auto start = readLeadingTags(*file, begin, end, tags);
    if (!start)
        return nullptr;
    const auto map = mapMpegStream(*file, *start, end, kSniffBytes);
    if (!map || map->audioBytes * kMinAudioShareDivisor < end - *start)
        return nullptr;
    tags.fillFrom(readId3v1(*file, begin, end));
    tags.fillFrom(outside);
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
    return WavSource::open(std::move(file), riff);
}

std::unique_ptr<Source> openAnySource(const char* path) {
    auto file = InputFile::open(path);
    if (!file)
        return nullptr;
    uint8_t head[kFileSignatureBytes] = {};
    file->readAt(0, head, sizeof head);
    if (hasOtherFormatSignature(head))
        return nullptr;
    RiffInfo riff;
    if (readRiff(*file, riff))
        return openRiff(file, riff);
    const int64_t size = file->size();
    return openMpeg(std::move(file), 0, size);
}

} // namespace

std::unique_ptr<Source> openSource(const char* path) {
    auto source = openAnySource(path);
    if (source && (source->meta().rate < kMinSampleRate || source->meta().rate > kMaxSampleRate))
        return nullptr;
    return source;
}

} // namespace vbmp3
