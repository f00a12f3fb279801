/*
 * Recognizes MPEG audio by its frame headers. parseMpegHeader turns four bytes into version,
 * layer, rate, channels and frame length, and findMpegStream chains those lengths from frame to
 * frame to tell a stream from noise. The other helpers read the Xing/Info frame, size the layer
 * III pre-roll for seeking, and measure an ID3v2 tag ahead of the audio.
 */
#include "Sniff.h"

#include <algorithm>
#include <cstring>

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

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool alike(const MpegHeader& a, const MpegHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate &&
           a.channels == b.channels;
}

} // namespace

std::optional<MpegHeader> parseMpegHeader(const uint8_t* p) {
    if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0)
        return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    const int padding = (p[2] >> 1) & 1;
    const int mode = p[3] >> 6;
    const int emphasis = p[3] & 3;
    // Reserved codes, free format (bitrate index 0) and the invalid bitrate index 15 are refused.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3 || emphasis == 2)
        return std::nullopt;

    MpegHeader h;
    h.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    h.layer = 4 - layerBits;
    const int shift = h.version == 10 ? 0 : h.version == 20 ? 1 : 2;
    // MPEG-2 halves and MPEG-2.5 quarters the MPEG-1 rates: index 0 gives 44100, 22050 or 11025.
    h.rate = kRates[rateIndex] >> shift;
    h.channels = mode == 3 ? 1 : 2;
    h.bitrateKbps = kBitrates[h.version == 10 ? 0 : 1][h.layer - 1][bitrateIndex];
    const int bps = h.bitrateKbps * 1000;
    if (h.layer == 1) {
        h.frameBytes = (12 * bps / h.rate + padding) * 4;
        h.samplesPerFrame = 384;
    } else if (h.layer == 2 || h.version == 10) {
        // 128 kbps at 44100 Hz: 144 * 128000 / 44100 = 417, or 418 with padding.
        h.frameBytes = 144 * bps / h.rate + padding;
        h.samplesPerFrame = 1152;
    } else {
        // MPEG-2 and 2.5 layer III frames carry half the samples: 64 kbps at 22050 Hz gives 208
        // bytes.
        h.frameBytes = 72 * bps / h.rate + padding;
        h.samplesPerFrame = 576;
    }
    return h;
}

std::optional<size_t> findMpegStream(std::span<const uint8_t> data, bool wholeStream) {
    const size_t n = data.size();
    for (size_t start = 0; start + 4 <= n; ++start) {
        const auto first = parseMpegHeader(&data[start]);
        if (!first)
            continue;
        size_t at = start + size_t(first->frameBytes);
        int frames = 1;
        while (frames < kMinMpegFrames && at + 4 <= n) {
            const auto next = parseMpegHeader(&data[at]);
            // Bitrate may change from frame to frame; version, layer, rate and channels may not.
            if (!next || !alike(*first, *next))
                break;
            at += size_t(next->frameBytes);
            ++frames;
        }
        if (frames >= kMinMpegFrames)
            return start;
        // 128 bytes left that start with TAG are an ID3v1 tag after the last frame.
        const bool endsStream = at == n || (at + 128 == n && std::memcmp(&data[at], "TAG", 3) == 0);
        if (wholeStream && frames >= 2 && endsStream)
            return start;
    }
    return std::nullopt;
}

EncoderHeader parseEncoderHeader(std::span<const uint8_t> data, const MpegHeader& h) {
    EncoderHeader out;
    const size_t frame = std::min(data.size(), size_t(h.frameBytes));
    if (h.layer != 3)
        return out;
    // The Xing tag follows the side information, whose size depends on version and channels.
    const size_t xing =
        4 + (h.version == 10 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17));
    if (xing + 8 <= frame &&
        (std::memcmp(&data[xing], "Xing", 4) == 0 || std::memcmp(&data[xing], "Info", 4) == 0)) {
        out.present = true;
        // Flag bit 0 announces the frame count and bit 1 the byte count, stored in that order.
        const uint32_t flags = be32(&data[xing + 4]);
        size_t at = xing + 8;
        if ((flags & 1) && at + 4 <= frame) {
            out.frames = be32(&data[at]);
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
    const int sideInfo = mpeg1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    const int mainData = std::max(1, smallestFrame - 4 - sideInfo);
    const int reservoir = mpeg1 ? 511 : 255;
    // MPEG-1 stereo at 48000 Hz: the smallest frame is 96 bytes, leaving 96 - 4 - 32 = 60 of main
    // data. 511 reservoir bytes then need 9 frames, plus one, so 10.
    return (reservoir + mainData - 1) / mainData + 1;
}

int64_t id3v2TagSize(std::span<const uint8_t> head) {
    if (head.size() < 10 || std::memcmp(head.data(), "ID3", 3) != 0 || head[3] == 0xff ||
        head[4] == 0xff)
        return 0;
    int64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (head[size_t(i)] & 0x80)
            return 0;
        // Synchsafe bytes carry 7 bits each: 00 00 02 01 gives 257, so 267 with the header.
        size = (size << 7) | head[size_t(i)];
    }
    const bool footer = head[3] >= 4 && (head[5] & 0x10);
    return 10 + size + (footer ? 10 : 0);
}

} // namespace vbmp3
