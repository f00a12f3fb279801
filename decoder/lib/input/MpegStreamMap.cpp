// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "MpegStreamMap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace vbmp3 {

namespace {

// The file read forward in large blocks; a run check looks a few frames ahead of a position.
class ForwardWindow {
  public:
    ForwardWindow(const InputFile& file, int64_t end) : file_(file), end_(end) {}

    // Up to `bytes` bytes from `at` (fewer at the end of the stream).
    std::span<const uint8_t> at(int64_t at, size_t bytes) {
        bytes = size_t(std::clamp<int64_t>(end_ - at, 0, int64_t(bytes)));
        if (at < bufAt_ || at + int64_t(bytes) > bufAt_ + int64_t(buf_.size())) {
            buf_.resize(size_t(std::min<int64_t>(end_ - at, int64_t(std::max(kBlock, bytes)))));
            buf_.resize(file_.readAt(at, buf_.data(), buf_.size()));
            bufAt_ = at;
        }
        const size_t from = size_t(at - bufAt_);
        return std::span<const uint8_t>(buf_).subspan(from, std::min(bytes, buf_.size() - from));
    }

  private:
    static constexpr size_t kBlock = 256 * 1024;
    const InputFile& file_;
    int64_t end_;
    std::vector<uint8_t> buf_;
    int64_t bufAt_ = 0;
};

constexpr size_t kProbeBytes =
    size_t(std::max(kMinMpegFrames, kMinFreeFormatFrames) + 1) * size_t(kMaxFrameBytes) + 4;

// Whether a frame ending at data[at] is whole: something sound follows it (a frame, a tag, the
// end), at once or after fewer junk bytes than a frame. A frame that more garbage follows was
// most likely cut into by that garbage.
bool endsCleanly(std::span<const uint8_t> data, size_t at, const MpegHeader& h) {
    auto soundAt = [&](size_t i) {
        if (i + 4 > data.size())
            return true;
        const auto rest = data.subspan(i);
        auto startsWith = [&](std::string_view s) {
            return rest.size() >= s.size() && std::memcmp(rest.data(), s.data(), s.size()) == 0;
        };
        return bool(parseMpegHeader(rest.data())) || startsWith("TAG") || startsWith("ID3") ||
               startsWith("APETAGEX") || startsWith("LYRICSBEGIN");
    };
    if (soundAt(at))
        return true;
    for (size_t i = at + 1; i < 2 * at && i + 4 <= data.size(); ++i) {
        const auto next = data[i] == 0xff ? parseMpegHeader(&data[i]) : std::nullopt;
        if (next && sameStream(h, *next))
            return true;
    }
    return false;
}

// Layer III frames at the start of a segment that follows lost bytes take their first bits
// from earlier frames: those are not the ones they were encoded against, so such frames are
// muted, until the bit reservoir holds only bytes from after the gap.
class ReservoirGuard {
  public:
    void startSegment(const MpegSegment& seg) {
        const bool layer3 = seg.format.layer == 3;
        active_ = layer3 && seg.afterLoss;
        deepest_ = seg.format.version == 10 ? 511 : 255;
        available_ = 0;
    }

    void addFrame(std::span<const uint8_t> frame, const MpegHeader& h, int64_t at, MpegSegment& seg,
                  std::vector<MpegPatch>& patches) {
        if (!active_)
            return;
        const int sideStart = 4 + (h.crc ? 2 : 0);
        const int sideBytes = layer3SideInfoBytes(h);
        if (layer3MainDataBegin(frame, h) > available_ && patches.size() < kMaxMpegPatches) {
            patches.push_back({at + sideStart, sideBytes, 0});
            ++seg.mutedFrames;
        }
        available_ += std::max(0, int(frame.size()) - sideStart - sideBytes);
        // More muted frames would be a stream whose frames hold no main data at all: it plays
        // as it is.
        active_ = available_ < deepest_ && seg.mutedFrames < kMaxMutedFrames;
    }

  private:
    static constexpr int64_t kMaxMutedFrames = 16;
    bool active_ = false;
    int deepest_ = 0;
    int available_ = 0; // main-data bytes since the gap
};

} // namespace

std::optional<MpegStreamMap> mapMpegStream(const InputFile& file, int64_t begin, int64_t end,
                                           int64_t searchBytes) {
    MpegStreamMap map;
    ForwardWindow window(file, end);
    std::optional<MpegRun> run;
    MpegSegment* open = nullptr; // the segment frames are being added to
    std::optional<EncoderHeader> header;
    int64_t headerFrameBegin = -1;
    int64_t headerFrameEnd = -1;
    ReservoirGuard reservoir;
    int64_t laterHeaderFrames = 0;
    int64_t lastEnd = begin; // of the last frame taken
    int64_t lastBytes = 0;

    int64_t pos = begin;
    while (pos + 4 <= end) {
        if (map.segments.empty() && !header && pos - begin > searchBytes)
            return std::nullopt;
        const auto data = window.at(pos, kProbeBytes);
        if (data.size() < 4)
            break; // the file is shorter now than when it was opened
        if (run) {
            const auto h = parseMpegHeader(data.data());
            const int bytes = h ? frameBytesOf(*h, run->freeFormatBytes) : 0;
            if (h && sameStream(run->first, *h) && bytes > 0 && pos + bytes <= end &&
                endsCleanly(data, size_t(bytes), *h)) {
                const auto frame = data.first(std::min(data.size(), size_t(bytes)));
                if (isEncoderHeaderFrame(frame, *h)) {
                    // The first one is kept aside as a hint; any later one (files joined
                    // end to end) is not audio.
                    if (map.segments.empty() && !header) {
                        header = parseEncoderHeader(frame, *h);
                        headerFrameBegin = pos;
                        headerFrameEnd = pos + bytes;
                    } else {
                        ++laterHeaderFrames;
                    }
                    open = nullptr;
                } else {
                    if (!open) {
                        if (map.segments.size() >= kMaxMpegSegments)
                            break;
                        const bool afterLoss = !map.segments.empty() && pos - lastEnd >= lastBytes;
                        map.segments.push_back({pos, pos, 0, *h, 0, afterLoss});
                        open = &map.segments.back();
                        reservoir.startSegment(*open);
                    }
                    reservoir.addFrame(frame, *h, pos, *open, map.patches);
                    open->end = pos + bytes;
                    ++open->frames;
                }
                lastEnd = pos + bytes;
                lastBytes = bytes;
                pos += bytes;
                continue;
            }
            run.reset();
            open = nullptr;
        }
        if (data[0] == 0xff)
            run = probeMpegRun(data, pos + int64_t(data.size()) == end);
        if (!run)
            ++pos;
    }
    if (map.segments.empty())
        return std::nullopt;

    bool unbroken = true; // nothing lost, one format: junk between frames at most
    for (const MpegSegment& seg : map.segments) {
        map.audioFrames += seg.frames;
        map.audioBytes += seg.end - seg.begin;
        unbroken = unbroken && !seg.afterLoss && sameStream(seg.format, map.format());
    }
    // The encoder's delay and padding only hold for the stream it wrote: the same frames,
    // right after its header, none lost, with no second header of files joined to it.
    if (header && header->framesAt >= 0 && laterHeaderFrames == 0 && unbroken &&
        map.segments.front().begin == headerFrameEnd && map.audioFrames <= int64_t(UINT32_MAX)) {
        map.gapless = true;
        map.segments.front().begin = headerFrameBegin;
        if (header->frames != map.audioFrames)
            map.patches.push_back(
                {headerFrameBegin + header->framesAt, 4, uint32_t(map.audioFrames)});
    }
    return map;
}

} // namespace vbmp3
