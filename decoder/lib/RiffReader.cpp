/*
 * Walks the chunks of a RIFF file and notes where the first usable fmt chunk and the first data
 * chunk lie, the fmt chunk's format tag, and the title and artist from an INFO list. Each chunk
 * header is read on its own and its end is clipped to the file's end. The walk steps over the pad
 * byte after odd-sized bodies. Only bounds are kept, so the caller reads the bodies later.
 */
#include "RiffReader.h"

#include "Text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vbmp3 {

namespace {

// Caps how many chunk headers one file may cost to read.
constexpr int kMaxChunks = 4096;
constexpr int64_t kMaxInfoBytes = 64 * 1024;

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void readInfoList(const InputFile& file, int64_t begin, int64_t end, RiffInfo& info) {
    std::vector<uint8_t> body(size_t(std::min(end - begin, kMaxInfoBytes)));
    body.resize(file.readAt(begin, body.data(), body.size()));
    if (body.size() < 4 || std::memcmp(body.data(), "INFO", 4) != 0)
        return;
    size_t pos = 4;
    while (pos + 8 <= body.size()) {
        const uint8_t* sub = &body[pos];
        // A declared size past the read body is cut to what is left: a 200-byte entry with 50
        // bytes left yields 50 bytes of text and ends the loop.
        const size_t size = std::min<size_t>(le32(sub + 4), body.size() - pos - 8);
        const std::string_view text(reinterpret_cast<const char*>(sub + 8), size);
        if (std::memcmp(sub, "INAM", 4) == 0)
            info.title = tagTextToUtf8(text);
        else if (std::memcmp(sub, "IART", 4) == 0)
            info.artist = tagTextToUtf8(text);
        // Entries are padded to even length, so a 5-byte entry moves pos by 14.
        pos += 8 + size + (size & 1);
    }
}

} // namespace

bool readRiff(const InputFile& file, RiffInfo& info) {
    uint8_t head[12];
    if (file.readAt(0, head, sizeof head) != sizeof head || std::memcmp(head, "RIFF", 4) != 0)
        return false;
    info.form.assign(reinterpret_cast<const char*>(head + 8), 4);

    const int64_t fileEnd = file.size();
    int64_t pos = 12;
    for (int i = 0; i < kMaxChunks && pos + 8 <= fileEnd; ++i) {
        uint8_t chunk[8];
        if (file.readAt(pos, chunk, sizeof chunk) != sizeof chunk)
            break;
        const int64_t begin = pos + 8;
        const uint32_t declared = le32(chunk + 4);
        int64_t end = std::min<int64_t>(begin + declared, fileEnd);
        const bool isData = std::memcmp(chunk, "data", 4) == 0;
        // A recorder that was cut off leaves a data size of 0: its samples run to the end.
        if (isData && declared == 0)
            end = fileEnd;
        // The first fmt and data chunks count, as other readers take them.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !info.hasFormat && end - begin >= 16) {
            uint8_t fmt[2];
            if (file.readAt(begin, fmt, 2) == 2) {
                info.hasFormat = true;
                info.formatTag = uint16_t(fmt[0] | fmt[1] << 8);
                info.formatBegin = begin;
                info.formatEnd = end;
            }
        } else if (isData && info.dataBegin < 0) {
            info.dataBegin = begin;
            info.dataEnd = end;
        } else if (std::memcmp(chunk, "LIST", 4) == 0) {
            readInfoList(file, begin, end, info);
        }
        pos = end + ((end - begin) & 1);
    }
    // True once the RIFF header matches, even if no fmt or data chunk turned up.
    return true;
}

} // namespace vbmp3
