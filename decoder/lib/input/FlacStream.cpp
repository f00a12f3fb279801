// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlacStream.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace vbmp3 {

namespace {

// Reads `bytes` bytes (up to 8) from `at` as one big-endian number; for example, {0x12, 0x34}
// gives 0x1234. The caller keeps the range inside `data`.
uint64_t be(std::span<const uint8_t> data, size_t at, size_t bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = value << 8 | data[at + i];
    return value;
}

// The low 36 bits of the packed STREAMINFO word at byte 10 hold the total sample count.
constexpr uint64_t kTotalMask = (uint64_t(1) << 36) - 1;

// Computed MSB first from 0 over the header bytes. The result is compared with the byte that
// follows the header.
uint8_t crc8(std::span<const uint8_t> data) {
    uint8_t crc = 0;
    for (const uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = uint8_t(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// Frames of a tail looked at as the stream's last: a cut frame, the whole ones before it, what
// follows the stream and a few sync codes that turn up inside frame data; bounded whatever the
// bytes are.
constexpr size_t kMaxTailFrames = 12;

} // namespace

// Bytes 4-6 are not read. The 8 bytes at offset 10 pack the rate (20 bits), channels-1 (3 bits),
// bits-1 (5 bits) and the total (36 bits).
std::optional<FlacStreamInfo> parseFlacStreamInfo(std::span<const uint8_t> body) {
    if (body.size() < kFlacStreamInfoBytes)
        return std::nullopt;
    FlacStreamInfo info;
    info.minBlock = int(be(body, 0, 2));
    info.maxBlock = int(be(body, 2, 2));
    info.maxFrameBytes = int64_t(be(body, 7, 3));
    const uint64_t packed = be(body, 10, 8);
    info.rate = int(packed >> 44);
    info.channels = int((packed >> 41) & 7) + 1;
    info.bitsPerSample = int((packed >> 36) & 31) + 1;
    info.totalFrames = int64_t(packed & kTotalMask);
    if (info.rate == 0 || info.maxBlock < 16 || info.bitsPerSample < 4)
        return std::nullopt;
    return info;
}

// Only the total's 36 bits change; rate, channels and sample size stay. The body needs at least 18
// bytes.
void setFlacTotalFrames(std::span<uint8_t> body, int64_t totalFrames) {
    uint64_t packed = be(body, 10, 8);
    packed = (packed & ~kTotalMask) | (uint64_t(totalFrames) & kTotalMask);
    for (size_t i = 0; i < 8; ++i)
        body[10 + i] = uint8_t(packed >> (56 - 8 * i));
}

std::optional<FlacFrameHeader> parseFlacFrameHeader(std::span<const uint8_t> data,
                                                    const FlacStreamInfo& info, int nominalBlock) {
    if (data.size() < 6 || data[0] != 0xff || (data[1] & 0xfe) != 0xf8)
        return std::nullopt;
    const bool variable = data[1] & 1;
    const int blockCode = data[2] >> 4;
    const int rateCode = data[2] & 15;
    const int channelCode = data[3] >> 4;
    const int sizeCode = (data[3] >> 1) & 7;
    // Codes the format reserves, and a set reserved bit, mean a false sync.
    if (blockCode == 0 || rateCode == 15 || channelCode > 10 || sizeCode == 3 || (data[3] & 1))
        return std::nullopt;
    // Channel codes 0-7 mean code+1 channels, and 8-10 are two-channel codings.
    if ((channelCode < 8 ? channelCode + 1 : 2) != info.channels)
        return std::nullopt;
    static constexpr int kBits[8] = {0, 8, 12, 0, 16, 20, 24, 32};
    // Size code 0 defers to STREAMINFO, so it is not checked.
    if (sizeCode != 0 && kBits[sizeCode] != info.bitsPerSample)
        return std::nullopt;

    // The frame or sample number, coded as UTF-8 codes its characters (up to 36 bits).
    size_t at = 4;
    uint64_t number = data[at++];
    int extra = 0;
    // The count of leading ones gives the total bytes. For example, 0xC3 0x81 gives lead 2 and
    // 3<<6|1 = 193. A fixed-block frame number allows at most 6 bytes.
    if (number & 0x80) {
        int lead = 0;
        while (lead < 8 && (number & (0x80u >> lead)))
            ++lead;
        if (lead < 2 || lead > 7 || (!variable && lead > 6))
            return std::nullopt;
        extra = lead - 1;
        number &= 0x7fu >> lead;
    }
    for (int i = 0; i < extra; ++i) {
        if (at >= data.size() || (data[at] & 0xc0) != 0x80)
            return std::nullopt;
        number = number << 6 | (data[at++] & 0x3f);
    }

    // Code 1 gives 192; codes 2-5 give 576 to 4608; codes 6/7 read an 8/16-bit value, plus 1,
    // after the number; codes 8-15 give 256 to 32768.
    int blockSize = 0;
    if (blockCode == 1) {
        blockSize = 192;
    } else if (blockCode <= 5) {
        blockSize = 576 << (blockCode - 2);
    } else if (blockCode == 6 || blockCode == 7) {
        const size_t bytes = size_t(blockCode - 5);
        if (at + bytes > data.size())
            return std::nullopt;
        blockSize = int(be(data, at, bytes)) + 1;
        at += bytes;
    } else {
        blockSize = 256 << (blockCode - 8);
    }

    static constexpr int kRates[12] = {0,     88200, 176400, 192000, 8000,  16000,
                                       22050, 24000, 32000,  44100,  48000, 96000};
    int rate = 0;
    // Code 12 is kHz in one byte, 13 is Hz in two, and 14 is tens of Hz, so 4410 gives 44100. Code
    // 0 defers to STREAMINFO.
    if (rateCode >= 1 && rateCode <= 11) {
        rate = kRates[rateCode];
    } else if (rateCode >= 12) {
        const size_t bytes = rateCode == 12 ? 1 : 2;
        if (at + bytes > data.size())
            return std::nullopt;
        const int value = int(be(data, at, bytes));
        rate = rateCode == 12 ? value * 1000 : rateCode == 13 ? value : value * 10;
        at += bytes;
    }
    if (rateCode != 0 && rate != info.rate)
        return std::nullopt;
    // The CRC covers everything before `at`, and the byte at `at` must be present.
    if (at >= data.size() || crc8(data.first(at)) != data[at])
        return std::nullopt;
    // In a fixed-block stream, frame 10 with a nominal block of 4096 starts at sample 40960.
    const int64_t first = variable ? int64_t(number) : int64_t(number) * nominalBlock;
    return FlacFrameHeader{first, blockSize};
}

std::optional<FlacStreamEnd> flacStreamEnd(std::span<const uint8_t> tail,
                                           const FlacStreamInfo& info, int nominalBlock,
                                           bool fromFirstFrame, const FlacWholeFrame& whole) {
    struct Frame {
        size_t at;
        FlacFrameHeader header;
    };
    std::vector<Frame> frames;
    // Every byte offset is tried, since frames have no alignment; the header parser checks its own
    // bounds.
    for (size_t at = 0; at + 1 < tail.size(); ++at) {
        if (tail[at] != 0xff || (tail[at + 1] & 0xfe) != 0xf8)
            continue;
        if (const auto header = parseFlacFrameHeader(tail.subspan(at), info, nominalBlock))
            frames.push_back({at, *header});
    }
    // The earliest candidates are dropped so the stream's end is kept and the work stays bounded.
    if (frames.size() > kMaxTailFrames)
        frames.erase(frames.begin(), frames.end() - kMaxTailFrames);

    // A sync code found inside frame data rarely lines up with another candidate's end. A frame at
    // 40960 continues one at 36864 with 4096 samples.
    const auto continues = [&](size_t k) {
        const int64_t first = frames[k].header.firstFrame;
        // The stream's first frame has nothing before it in the tail, so it must start at sample
        // 0.
        if (fromFirstFrame && k == 0 && frames[k].at == 0)
            return first == 0;
        return std::any_of(frames.begin(), frames.begin() + std::ptrdiff_t(k), [&](const Frame& f) {
            return f.header.firstFrame + f.header.blockSize == first;
        });
    };
    // Tries the latest candidates first: a cut final frame fails `whole`, and the one before it is
    // tried next.
    for (size_t k = frames.size(); k-- > 0;) {
        const Frame& frame = frames[k];
        // A frame number times the block size can say more than the format's 36 bits.
        const int64_t frameEnd = frame.header.firstFrame + frame.header.blockSize;
        if (frameEnd > int64_t(kTotalMask) || !continues(k))
            continue;
        if (const auto bytes = whole(tail.subspan(frame.at)))
            return FlacStreamEnd{frameEnd, frame.at + *bytes};
    }
    return std::nullopt;
}

} // namespace vbmp3
