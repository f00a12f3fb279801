#include "InputFile.h"
#include "MpegSource.h"
#include "RiffReader.h"
#include "Sniff.h"
#include "Source.h"
#include "WavSource.h"

#include <vector>

namespace vbmp3 {

namespace {

// How far into a stream its first frames are looked for.
constexpr size_t kSniffBytes = 128 * 1024;
constexpr int kMaxLeadingTags = 4;

// Where the MPEG frames of range start (after any ID3v2 tags), if enough of them follow.
std::optional<MpegLayout> findLayout(const ByteRange& range) {
    const InputFile& file = *range.file;
    int64_t at = 0;
    for (int i = 0; i < kMaxLeadingTags; ++i) {
        uint8_t head[10];
        if (file.readAt(range.begin + at, head, sizeof head) != sizeof head)
            break;
        const int64_t tag = id3v2TagSize(head);
        if (tag == 0)
            break;
        // A tag claiming more than the file holds is a corrupt file, not a long tag.
        if (at + tag > range.size())
            return std::nullopt;
        at += tag;
    }
    const int64_t left = range.size() - at;
    std::vector<uint8_t> buf(size_t(std::min<int64_t>(left, int64_t(kSniffBytes))));
    buf.resize(file.readAt(range.begin + at, buf.data(), buf.size()));
    const auto found = findMpegStream(buf, int64_t(buf.size()) == left);
    if (!found)
        return std::nullopt;
    MpegLayout layout;
    layout.start = at + int64_t(*found);
    layout.first = *parseMpegHeader(&buf[*found]);
    layout.header = parseEncoderHeader(std::span(buf).subspan(*found), layout.first);
    return layout;
}

std::unique_ptr<Source> openMpeg(ByteRange range, const std::string& title = {},
                                 const std::string& artist = {}) {
    const auto layout = findLayout(range);
    if (!layout)
        return nullptr;
    return MpegSource::open(std::move(range), *layout, title, artist);
}

std::unique_ptr<Source> openRiff(std::shared_ptr<InputFile> file, const RiffInfo& riff) {
    if (riff.dataBegin < 0 || riff.dataEnd <= riff.dataBegin)
        return nullptr;
    const bool wave = riff.form == "WAVE";
    const bool mpegInWave =
        wave && riff.hasFormat && (riff.formatTag == 0x50 || riff.formatTag == 0x55);
    if (riff.form == "RMP3" || mpegInWave)
        return openMpeg(ByteRange{file, riff.dataBegin, riff.dataEnd}, riff.title, riff.artist);
    if (!wave)
        return nullptr;
    return WavSource::open(std::move(file), riff);
}

} // namespace

std::unique_ptr<Source> openSource(const char* path) {
    auto file = InputFile::open(path);
    if (!file)
        return nullptr;
    RiffInfo riff;
    if (readRiff(*file, riff))
        return openRiff(file, riff);
    return openMpeg(ByteRange{file, 0, file->size()});
}

} // namespace vbmp3
