// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "WavSource.h"

#include "ByteOrder.h"
#include "SndfileSource.h"

#include <algorithm>
#include <cstdio>
#include <string>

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

// The codec of a fmt chunk: its format tag, or for WAVE_FORMAT_EXTENSIBLE the tag its subformat
// carries.
uint32_t codecOf(const std::vector<unsigned char>& format) {
    const uint32_t tag = le16(format.data());
    return tag == 0xfffe && format.size() >= 26 ? le16(format.data() + 24) : tag;
}

// The codecs played here (libsndfile decodes all but the MPEG ones, which never come here).
bool isPlayedCodec(uint32_t codec) {
    switch (codec) {
    case 0x0001: // PCM
    case 0x0002: // Microsoft ADPCM
    case 0x0003: // IEEE float
    case 0x0006: // A-law
    case 0x0007: // µ-law
    case 0x0011: // IMA ADPCM
    case 0x0031: // GSM 6.10
        return true;
    default:
        return false;
    }
}

std::string hex4(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value & 0xffff);
    return text;
}

} // namespace

// libsndfile sees only the fmt and data chunks: whatever else the file holds cannot lead its
// parser astray (a LIST chunk whose entries ran backwards kept it busy for minutes). Data past
// what 32 bits can say gets an RF64 header, whatever the file had.
Opened openWavSource(std::shared_ptr<InputFile> file, const RiffInfo& riff) {
    const int64_t formatBytes = riff.formatEnd - riff.formatBegin;
    if (!file || !riff.hasFormat || formatBytes < 16 || formatBytes > maxFormatBytes ||
        riff.dataBegin < 0 || riff.dataEnd <= riff.dataBegin)
        return Opened::refused("damaged WAV header");
    std::vector<unsigned char> format(size_t(formatBytes), 0);
    if (file->readAt(riff.formatBegin, format.data(), format.size()) != format.size())
        return nullptr;
    if (const uint32_t codec = codecOf(format); !isPlayedCodec(codec))
        return Opened::refused("unsupported WAV codec " + hex4(codec));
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
