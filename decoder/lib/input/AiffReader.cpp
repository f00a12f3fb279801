// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AiffReader.h"
#include "ByteOrder.h"

#include "Id3Tags.h"
#include "Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vbmp3 {

namespace {

// The same bounds as the RIFF walk: far more than any real file has, and the headers are read a
// window at a time, so even this many costs milliseconds.
constexpr int kMaxChunks = 1 << 20;
constexpr int64_t kMaxTextBytes = 64 * 1024;

bool isChunk(const uint8_t* id, const char* name) {
    return std::memcmp(id, name, 4) == 0;
}

std::vector<uint8_t> readBody(const InputFile& file, int64_t begin, int64_t end, int64_t limit) {
    std::vector<uint8_t> body(size_t(std::min(end - begin, limit)));
    body.resize(file.readAt(begin, body.data(), body.size()));
    return body;
}

std::string readText(const InputFile& file, int64_t begin, int64_t end) {
    const std::vector<uint8_t> body = readBody(file, begin, end, kMaxTextBytes);
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    if (int64_t(body.size()) < end - begin)
        text = withoutCutCharacter(text);
    return tagTextToUtf8(text);
}

void takeCommon(const InputFile& file, int64_t begin, int64_t end, AiffInfo& info) {
    // AIFF-C adds the compression type (and its name, not needed) to AIFF's 18 bytes; without
    // one, the samples are plain PCM, as in AIFF.
    const size_t bytes = info.aifc && end - begin >= 22 ? 22 : 18;
    uint8_t comm[22];
    if (info.hasCommon || end - begin < 18 || file.readAt(begin, comm, bytes) != bytes)
        return;
    info.hasCommon = true;
    info.channels = int(be16(comm));
    info.claimedFrames = be32(comm + 2);
    info.bits = int(be16(comm + 6));
    std::copy_n(comm + 8, 10, info.rateBytes.begin());
    info.rate = extendedToDouble(info.rateBytes);
    if (bytes == 22)
        std::copy_n(comm + 18, 4, info.compression.begin());
}

void takeSound(const InputFile& file, int64_t begin, int64_t end, AiffInfo& info) {
    uint8_t head[8];
    if (info.soundBegin >= 0 || end - begin < 8 || file.readAt(begin, head, 8) != 8)
        return;
    // The offset skips bytes before the first sample (block alignment); one that points past
    // the chunk leaves no sound.
    const int64_t offset = be32(head);
    info.soundBegin = std::min(begin + 8 + offset, end);
    info.soundEnd = end;
}

} // namespace

double extendedToDouble(const std::array<uint8_t, 10>& bytes) {
    const bool negative = bytes[0] & 0x80;
    const int exponent = int((bytes[0] & 0x7f) << 8 | bytes[1]);
    uint64_t mantissa = 0;
    for (size_t i = 2; i < 10; ++i)
        mantissa = mantissa << 8 | bytes[i];
    if (exponent == 0x7fff)
        return std::numeric_limits<double>::quiet_NaN();
    // The integer bit is stored: value = mantissa * 2^(exponent - 16383 - 63).
    const double value = std::ldexp(double(mantissa), exponent - 16383 - 63);
    if (!std::isfinite(value))
        return std::numeric_limits<double>::quiet_NaN();
    return negative ? -value : value;
}

bool readAiff(const InputFile& file, AiffInfo& info) {
    uint8_t head[12];
    if (file.readAt(0, head, sizeof head) != sizeof head || !isChunk(head, "FORM") ||
        !(isChunk(head + 8, "AIFF") || isChunk(head + 8, "AIFC")))
        return false;
    info.aifc = isChunk(head + 8, "AIFC");
    TagText id3;

    // The FORM's own size is not trusted: writers that were cut off leave it wrong, and the
    // chunks say where they end.
    const int64_t fileEnd = file.size();
    int64_t pos = 12;
    WindowedReader headers(file);
    for (int i = 0; i < kMaxChunks && pos + 8 <= fileEnd; ++i) {
        uint8_t chunk[8];
        if (headers.readAt(pos, chunk, sizeof chunk) != sizeof chunk)
            break;
        const int64_t begin = pos + 8;
        const uint32_t declared = be32(chunk + 4);
        int64_t end = std::min<int64_t>(begin + declared, fileEnd);
        // A recorder that was cut off leaves a sound size of 0 or all ones: its samples run to
        // the end of the file.
        if (isChunk(chunk, "SSND") && (declared == 0 || declared == 0xFFFFFFFFu))
            end = fileEnd;
        if (isChunk(chunk, "COMM")) {
            takeCommon(file, begin, end, info);
        } else if (isChunk(chunk, "SSND")) {
            takeSound(file, begin, end, info);
        } else if (isChunk(chunk, "NAME") && info.tags.text.title.empty()) {
            info.tags.text.title = readText(file, begin, end);
        } else if (isChunk(chunk, "AUTH") && info.tags.text.artist.empty()) {
            info.tags.text.artist = readText(file, begin, end);
        } else if ((isChunk(chunk, "ID3 ") || isChunk(chunk, "id3 ")) &&
                   (id3.title.empty() || id3.artist.empty())) {
            id3.fillFrom(parseId3v2(readBody(file, begin, end, kMaxId3v2ReadBytes)));
        }
        pos = end + ((end - begin) & 1);
    }
    info.tags.text.fillFrom(id3);
    return true;
}

} // namespace vbmp3
