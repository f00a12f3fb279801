// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "RiffReader.h"
#include "ByteOrder.h"

#include "Text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vbmp3 {

namespace {

// Far more than any real file has; the headers are read a window at a time, so even this many
// costs milliseconds.
constexpr int kMaxChunks = 1 << 20;
// At most this much of a LIST chunk is read for its title and artist.
constexpr int64_t kMaxInfoBytes = 64 * 1024;

// Data sizes that differ from what is left of the file by a multiple of this are taken as wrapped
// 32-bit sizes.
constexpr int64_t k4GiB = int64_t(1) << 32;

// Wave64 names its chunks by GUID: four letters, then the same twelve bytes for all but the
// outer one.
constexpr uint8_t kWave64Riff[16] = {'r',  'i',  'f',  'f',  0x2e, 0x91, 0xcf, 0x11,
                                     0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00};
constexpr uint8_t kWave64Tail[12] = {0xf3, 0xac, 0xd3, 0x11, 0x8c, 0xd1,
                                     0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a};

// Matches the four-letter name and the twelve-byte tail shared by inner chunks.
bool isWave64Chunk(const uint8_t* guid, const char* name) {
    return std::memcmp(guid, name, 4) == 0 && std::memcmp(guid + 4, kWave64Tail, 12) == 0;
}

// Only the first fmt chunk of at least 16 bytes is taken; its first two bytes, little-endian, give
// the format tag, and its range is kept for reading the rest later.
void takeFormat(const InputFile& file, int64_t begin, int64_t end, RiffInfo& info) {
    uint8_t fmt[2];
    if (!info.hasFormat && end - begin >= 16 && file.readAt(begin, fmt, 2) == 2) {
        info.hasFormat = true;
        info.formatTag = uint16_t(fmt[0] | fmt[1] << 8);
        info.formatBegin = begin;
        info.formatEnd = end;
    }
}

// The header is a 16-byte riff GUID, an 8-byte size and the wave GUID at 24. Each chunk has a
// 24-byte header whose size includes it. The function returns true once the header matches, even
// when no data chunk is found, so callers check dataBegin.
bool readWave64(const InputFile& file, RiffInfo& info) {
    uint8_t head[40];
    if (file.readAt(0, head, sizeof head) != sizeof head ||
        std::memcmp(head, kWave64Riff, 16) != 0 || !isWave64Chunk(head + 24, "wave"))
        return false;
    info.form = "WAVE";
    const int64_t fileEnd = file.size();
    int64_t pos = 40;
    WindowedReader headers(file);
    for (int i = 0; i < kMaxChunks && pos + 24 <= fileEnd; ++i) {
        uint8_t chunk[24];
        if (headers.readAt(pos, chunk, sizeof chunk) != sizeof chunk)
            break;
        const uint64_t declared = le64(chunk + 16); // header included
        const int64_t begin = pos + 24;
        // A size below the header's own 24 bytes runs the chunk to the end of the file. Otherwise
        // the body is clamped to the file: for example, declared 1,000 at begin 64 in a 500-byte
        // file gives end 500.
        const int64_t end =
            declared < 24
                ? fileEnd
                : int64_t(std::min<uint64_t>(declared - 24, uint64_t(fileEnd - begin))) + begin;
        if (isWave64Chunk(chunk, "fmt "))
            takeFormat(file, begin, end, info);
        else if (isWave64Chunk(chunk, "data") && info.dataBegin < 0) {
            info.dataBegin = begin;
            info.dataEnd = end;
        }
        // Chunks start on 8-byte boundaries, so an end of 101 puts the next header at 104. Because
        // end is never before begin, pos always advances.
        pos = (end + 7) / 8 * 8;
    }
    return true;
}

// Reads INFO subchunks, each a four-letter id and a little-endian size, followed by text padded to
// an even length. A later INAM or IART replaces an earlier one.
void readInfoList(const InputFile& file, int64_t begin, int64_t end, RiffInfo& info) {
    std::vector<uint8_t> body(size_t(std::min(end - begin, kMaxInfoBytes)));
    body.resize(file.readAt(begin, body.data(), body.size()));
    if (body.size() < 4 || std::memcmp(body.data(), "INFO", 4) != 0)
        return;
    size_t pos = 4;
    while (pos + 8 <= body.size()) {
        const uint8_t* sub = &body[pos];
        // A size that runs past the bytes read is cut to them, and the cut text then loses any
        // character split at the end.
        const size_t size = std::min<size_t>(le32(sub + 4), body.size() - pos - 8);
        std::string_view text(reinterpret_cast<const char*>(sub + 8), size);
        if (size < le32(sub + 4))
            text = withoutCutCharacter(text);
        if (std::memcmp(sub, "INAM", 4) == 0)
            info.title = tagTextToUtf8(text);
        else if (std::memcmp(sub, "IART", 4) == 0)
            info.artist = tagTextToUtf8(text);
        pos += 8 + size + (size & 1);
    }
}

} // namespace

// RIFF-style marks need 12 bytes of head, and Wave64 needs 40.
bool startsAsRiff(std::span<const uint8_t> head) {
    auto at = [&](const char* mark) {
        return head.size() >= 12 && std::memcmp(head.data(), mark, 4) == 0;
    };
    return at("RIFF") || at("RF64") || at("BW64") ||
           (head.size() >= 40 && std::memcmp(head.data(), kWave64Riff, 16) == 0 &&
            isWave64Chunk(head.data() + 24, "wave"));
}

// Files that are not RIFF, RF64 or BW64 are tried as Wave64. The form is the four bytes at offset
// 8.
bool readRiff(const InputFile& file, RiffInfo& info) {
    uint8_t head[12];
    if (file.readAt(0, head, sizeof head) != sizeof head)
        return false;
    // RF64 (and its broadcast twin BW64) says the sizes past 4 GiB in a ds64 chunk.
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0;
    if (!rf64 && std::memcmp(head, "RIFF", 4) != 0)
        return readWave64(file, info);
    info.form.assign(reinterpret_cast<const char*>(head + 8), 4);
    int64_t ds64DataBytes = -1;

    const int64_t fileEnd = file.size();
    int64_t pos = 12;
    WindowedReader headers(file);
    for (int i = 0; i < kMaxChunks && pos + 8 <= fileEnd; ++i) {
        uint8_t chunk[8];
        if (headers.readAt(pos, chunk, sizeof chunk) != sizeof chunk)
            break;
        const int64_t begin = pos + 8;
        const uint32_t declared = le32(chunk + 4);
        // Clamped to the file, so a chunk that claims more ends the walk.
        int64_t end = std::min<int64_t>(begin + declared, fileEnd);
        const bool isData = std::memcmp(chunk, "data", 4) == 0;
        const int64_t left = fileEnd - begin;
        // RF64 writes all ones for a data size held in ds64; that size is still clamped to what
        // the file holds.
        if (isData && rf64 && declared == 0xFFFFFFFFu && ds64DataBytes >= 0) {
            end = begin + std::min(ds64DataBytes, left);
        } else if (isData && (declared == 0 || declared == 0xFFFFFFFFu ||
                              (left >= k4GiB && (left - int64_t(declared)) % k4GiB == 0))) {
            // A recorder that was cut off leaves a data size of 0 or all ones, one that went
            // past 4 GiB a size that wrapped around: its samples run to the end.
            end = fileEnd;
        }
        // A ds64 chunk counts only as the first chunk; its data size at offset 8 is capped at half
        // of INT64_MAX so that adding it to an offset cannot overflow.
        if (rf64 && i == 0 && std::memcmp(chunk, "ds64", 4) == 0 && end - begin >= 16) {
            uint8_t ds64[16];
            if (file.readAt(begin, ds64, sizeof ds64) == sizeof ds64)
                ds64DataBytes = int64_t(std::min<uint64_t>(le64(ds64 + 8), INT64_MAX / 2));
        }
        // The first fmt and data chunks count, as other readers take them.
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            takeFormat(file, begin, end, info);
        } else if (isData && info.dataBegin < 0) {
            info.dataBegin = begin;
            info.dataEnd = end;
        } else if (std::memcmp(chunk, "fact", 4) == 0 && info.factFrames < 0 && end - begin >= 4) {
            uint8_t count[4];
            if (file.readAt(begin, count, 4) == 4)
                info.factFrames = le32(count);
        } else if (std::memcmp(chunk, "LIST", 4) == 0) {
            readInfoList(file, begin, end, info);
        }
        // Odd-sized chunks carry a pad byte: a 7-byte body puts the next header at end + 1.
        pos = end + ((end - begin) & 1);
    }
    return true;
}

} // namespace vbmp3
