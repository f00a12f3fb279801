// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sniff.h"
#include "ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vbmp3 {

namespace {

// [mpeg-1 ? 0 : 1][layer - 1][index]
constexpr int kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
constexpr int kRates[3] = {44100, 48000, 32000};

} // namespace

std::optional<MpegHeader> parseMpegHeader(const uint8_t* p) {
    if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0)
        return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    const int mode = p[3] >> 6;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;

    MpegHeader h;
    h.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    h.layer = 4 - layerBits;
    const int shift = h.version == 10 ? 0 : h.version == 20 ? 1 : 2;
    h.rate = kRates[rateIndex] >> shift;
    h.channels = mode == 3 ? 1 : 2;
    h.padding = (p[2] >> 1) & 1;
    h.crc = !(p[1] & 1);
    h.freeFormat = bitrateIndex == 0;
    h.bitrateKbps = kBitrates[h.version == 10 ? 0 : 1][h.layer - 1][bitrateIndex];
    const int bps = h.bitrateKbps * 1000;
    const int padding = h.padding ? 1 : 0;
    if (h.layer == 1) {
        h.frameBytes = (12 * bps / h.rate + padding) * 4;
        h.samplesPerFrame = 384;
    } else if (h.layer == 2 || h.version == 10) {
        h.frameBytes = 144 * bps / h.rate + padding;
        h.samplesPerFrame = 1152;
    } else {
        h.frameBytes = 72 * bps / h.rate + padding;
        h.samplesPerFrame = 576;
    }
    if (h.freeFormat)
        h.frameBytes = 0;
    return h;
}

bool sameStream(const MpegHeader& a, const MpegHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate &&
           a.channels == b.channels && a.freeFormat == b.freeFormat;
}

namespace {

// The unpadded size of a free-format frame at data[0]: the distance to the next header of
// the same stream, less this frame's padding; 0 when none is within reach.
int measureFreeFormat(std::span<const uint8_t> data, const MpegHeader& h) {
    const size_t limit = std::min(data.size(), size_t(kMaxFrameBytes) + 4);
    const size_t smallest =
        4 + (h.crc ? 2 : 0) + (h.layer == 3 ? size_t(layer3SideInfoBytes(h)) : 4);
    for (size_t at = smallest; at + 4 <= limit; ++at) {
        if (data[at] != 0xff)
            continue;
        const auto next = parseMpegHeader(&data[at]);
        if (next && sameStream(h, *next))
            return int(at) - (h.padding ? 1 : 0);
    }
    return 0;
}

} // namespace

std::optional<MpegRun> probeMpegRun(std::span<const uint8_t> data, bool endsStream) {
    const size_t n = data.size();
    if (n < 4)
        return std::nullopt;
    const auto first = parseMpegHeader(data.data());
    if (!first)
        return std::nullopt;
    MpegRun run{*first, 0};
    if (first->freeFormat) {
        run.freeFormatBytes = first->layer == 1 ? 0 : measureFreeFormat(data, *first);
        if (run.freeFormatBytes <= 0)
            return std::nullopt;
    }
    const int needed = first->freeFormat ? kMinFreeFormatFrames : kMinMpegFrames;
    size_t at = size_t(frameBytesOf(*first, run.freeFormatBytes));
    int frames = 1;
    while (frames < needed && at + 4 <= n) {
        const auto next = parseMpegHeader(&data[at]);
        if (!next || !sameStream(*first, *next))
            break;
        at += size_t(frameBytesOf(*next, run.freeFormatBytes));
        ++frames;
    }
    if (frames >= needed)
        return run;
    const bool endsHere = at == n || (at + 128 == n && std::memcmp(&data[at], "TAG", 3) == 0);
    if (endsStream && frames >= 2 && endsHere)
        return run;
    return std::nullopt;
}

std::optional<size_t> findMpegStream(std::span<const uint8_t> data, bool wholeStream) {
    for (size_t start = 0; start + 4 <= data.size(); ++start) {
        if (data[start] == 0xff && probeMpegRun(data.subspan(start), wholeStream))
            return start;
    }
    return std::nullopt;
}

int layer3SideInfoBytes(const MpegHeader& h) {
    return h.version == 10 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
}

int layer3MainDataBegin(std::span<const uint8_t> frame, const MpegHeader& h) {
    const size_t at = 4 + (h.crc ? 2 : 0);
    if (h.layer != 3 || frame.size() < at + 2)
        return 0;
    return h.version == 10 ? (frame[at] << 1 | frame[at + 1] >> 7) : frame[at];
}

bool isEncoderHeaderFrame(std::span<const uint8_t> frame, const MpegHeader& h) {
    if (h.layer != 3)
        return false;
    const size_t xing = 4 + size_t(layer3SideInfoBytes(h));
    const size_t vbri = 4 + 32;
    auto tagAt = [&](size_t at, const char* tag) {
        return at + 4 <= frame.size() && std::memcmp(&frame[at], tag, 4) == 0;
    };
    return tagAt(xing, "Xing") || tagAt(xing, "Info") || tagAt(vbri, "VBRI");
}

EncoderHeader parseEncoderHeader(std::span<const uint8_t> data, const MpegHeader& h) {
    EncoderHeader out;
    const size_t frame =
        std::min(data.size(), size_t(h.freeFormat ? kMaxFrameBytes : h.frameBytes));
    if (h.layer != 3)
        return out;
    // The Xing tag follows the side information, whose size depends on version and channels.
    const size_t xing = 4 + size_t(layer3SideInfoBytes(h));
    if (xing + 8 <= frame &&
        (std::memcmp(&data[xing], "Xing", 4) == 0 || std::memcmp(&data[xing], "Info", 4) == 0)) {
        out.present = true;
        const uint32_t flags = be32(&data[xing + 4]);
        size_t at = xing + 8;
        if ((flags & 1) && at + 4 <= frame) {
            out.frames = be32(&data[at]);
            out.framesAt = int(at);
            at += 4;
        }
        if ((flags & 2) && at + 4 <= frame)
            out.bytes = be32(&data[at]);
    }
    return out;
}

int layer3SeekPreframes(const MpegHeader& h) {
    const bool mpeg1 = h.version == 10;
    const int smallestFrame = mpeg1 ? 144 * 32000 / h.rate : 72 * 8000 / h.rate;
    const int sideInfo = layer3SideInfoBytes(h);
    const int mainData = std::max(1, smallestFrame - 4 - sideInfo);
    const int reservoir = mpeg1 ? 511 : 255;
    return (reservoir + mainData - 1) / mainData + 1;
}

std::string_view otherFormatName(std::span<const uint8_t> head) {
    struct Signature {
        size_t at;
        std::string_view bytes;
        std::string_view name;
    };
    using namespace std::string_view_literals;
    static constexpr Signature kSignatures[] = {
        {0,
         "\x7f"
         "ELF"sv,
         "a program or library"},
        {0, "!<arch>\n"sv, "an archive or package"},
        {0, "MZ"sv, "a Windows program"},
        {0, "\xfe\xed\xfa"sv, "a macOS program"},
        {1, "\xfa\xed\xfe"sv, "a macOS program"},
        {0, "\xca\xfe\xba\xbe"sv, "a Java class or program"},
        {0, "#!"sv, "a script"},
        {0, "PK\x03\x04"sv, "a ZIP archive or document"},
        {0, "PK\x05\x06"sv, "a ZIP archive"},
        {0, "\x1f\x8b"sv, "a gzip archive"},
        {0, "BZh"sv, "a bzip2 archive"},
        {0,
         "\xfd"
         "7zXZ\0"sv,
         "an xz archive"},
        {0, "\x28\xb5\x2f\xfd"sv, "a zstd archive"},
        {0, "7z\xbc\xaf\x27\x1c"sv, "a 7-Zip archive"},
        {0, "Rar!"sv, "a RAR archive"},
        {257, "ustar"sv, "a tar archive"},
        {0, "\x89PNG"sv, "a PNG image"},
        {0, "\xff\xd8\xff"sv, "a JPEG image"},
        {0, "GIF8"sv, "a GIF image"},
        {0, "II*\0"sv, "a TIFF image"},
        {0, "MM\0*"sv, "a TIFF image"},
        {0, "%PDF"sv, "a PDF document"},
        {0, "%!PS"sv, "a PostScript document"},
        {0, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv, "an Office document"},
        {0, "{\\rtf"sv, "an RTF document"},
        {0, "SQLite format 3"sv, "an SQLite database"},
        {4, "ftypheic"sv, "a HEIF image"},
        {4, "ftypheix"sv, "a HEIF image"},
        {4, "ftyphevc"sv, "a HEIF image"},
        {4, "ftypmif1"sv, "a HEIF image"},
        {4, "ftypmsf1"sv, "a HEIF image"},
        {4, "ftypavif"sv, "an AVIF image"},
        {4, "ftypavis"sv, "an AVIF image"},
        {4, "ftypcrx "sv, "a camera raw image"},
        {0, "\x1a\x45\xdf\xa3"sv, "a Matroska or WebM video"},
    };
    for (const Signature& s : kSignatures) {
        if (head.size() >= s.at + s.bytes.size() &&
            std::memcmp(head.data() + s.at, s.bytes.data(), s.bytes.size()) == 0)
            return s.name;
    }
    return {};
}

namespace {

bool hasAt(std::span<const uint8_t> head, size_t offset, std::string_view bytes) {
    return head.size() >= offset + bytes.size() &&
           std::memcmp(head.data() + offset, bytes.data(), bytes.size()) == 0;
}

} // namespace

bool startsAsFlac(std::span<const uint8_t> head) {
    return hasAt(head, 0, "fLaC");
}

bool startsAsOgg(std::span<const uint8_t> head) {
    return hasAt(head, 0, "OggS");
}

bool startsAsAiff(std::span<const uint8_t> head) {
    return hasAt(head, 0, "FORM") && (hasAt(head, 8, "AIFF") || hasAt(head, 8, "AIFC"));
}

bool startsAsMp4(std::span<const uint8_t> head) {
    if (hasAt(head, 4, "ftyp"))
        return true;
    // Old QuickTime writers put no ftyp box first: the file starts with its movie box, its
    // media data or a filler box. The box's size is 0 (to the end), 1 (a 64-bit size follows)
    // or at least its header; bytes that start like an MPEG frame are no box size.
    const uint32_t size = head.size() >= 4 ? be32(head.data()) : 8;
    const bool boxSize = head.size() >= 4 && head[0] != 0xff && (size <= 1 || size >= 8);
    return boxSize && (hasAt(head, 4, "moov") || hasAt(head, 4, "mdat") || hasAt(head, 4, "wide") ||
                       hasAt(head, 4, "free"));
}

int64_t id3v2TagSize(std::span<const uint8_t> head) {
    if (head.size() < 10 || std::memcmp(head.data(), "ID3", 3) != 0 || head[3] == 0xff ||
        head[4] == 0xff)
        return 0;
    int64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (head[size_t(i)] & 0x80)
            return 0;
        size = (size << 7) | head[size_t(i)];
    }
    const bool footer = head[3] >= 4 && (head[5] & 0x10);
    return 10 + size + (footer ? 10 : 0);
}

} // namespace vbmp3
