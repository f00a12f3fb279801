// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavSource.h"

#include "SndfileSource.h"

#include <algorithm>

namespace vbmp3 {

namespace {

// Longer fmt chunks are not any format we play.
constexpr int64_t maxFormatBytes = 256;

void putLe(std::vector<unsigned char>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void putTag(std::vector<unsigned char>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(tag[i]));
}

} // namespace

// libsndfile sees only the fmt and data chunks: whatever else the file holds cannot lead its
// parser astray (a LIST chunk whose entries ran backwards kept it busy for minutes). Data past
// what 32 bits can say gets an RF64 header, whatever the file had.
std::unique_ptr<Source> openWavSource(std::shared_ptr<InputFile> file, const RiffInfo& riff) {
    const int64_t formatBytes = riff.formatEnd - riff.formatBegin;
    if (!file || !riff.hasFormat || formatBytes < 16 || formatBytes > maxFormatBytes ||
        riff.dataBegin < 0 || riff.dataEnd <= riff.dataBegin)
        return nullptr;
    std::vector<unsigned char> format(size_t(formatBytes), 0);
    if (file->readAt(riff.formatBegin, format.data(), format.size()) != format.size())
        return nullptr;
    if (format.size() % 2)
        format.push_back(0);
    const uint64_t dataBytes = uint64_t(riff.dataEnd - riff.dataBegin);
    const bool large = dataBytes > 0xFFFFFFFFu - 4096;

    auto bytes = std::make_unique<SndfileBytes>();
    std::vector<unsigned char>& h = bytes->header;
    if (large) {
        const unsigned blockAlign = format[12] | format[13] << 8;
        putTag(h, "RF64");
        putLe(h, 0xFFFFFFFFu, 4);
        putTag(h, "WAVE");
        putTag(h, "ds64");
        putLe(h, 28, 4);
        putLe(h, 4 + 36 + 8 + format.size() + 8 + dataBytes, 8);
        putLe(h, dataBytes, 8);
        putLe(h, blockAlign ? dataBytes / blockAlign : 0, 8);
        putLe(h, 0, 4);
    } else {
        putTag(h, "RIFF");
        putLe(h, 4 + 8 + format.size() + 8 + dataBytes, 4);
        putTag(h, "WAVE");
    }
    putTag(h, "fmt ");
    putLe(h, uint64_t(formatBytes), 4);
    for (const unsigned char byte : format)
        h.push_back(byte);
    putTag(h, "data");
    putLe(h, large ? 0xFFFFFFFFu : dataBytes, 4);
    bytes->data = ByteRange{std::move(file), riff.dataBegin, riff.dataEnd};
    return SndfileSource::open(std::move(bytes), SndfileKind::Wav, {riff.title, riff.artist},
                               riff.factFrames);
}

} // namespace vbmp3
