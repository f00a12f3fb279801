#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vbmp3 {

struct MpegHeader {
    int version = 0; // 10 MPEG-1, 20 MPEG-2, 25 MPEG-2.5
    int layer = 0;
    int rate = 0;
    int channels = 0;
    int bitrateKbps = 0;
    int frameBytes = 0;
    int samplesPerFrame = 0;
};

// The frame header at p (4 bytes), if it is a valid one. Free-format frames are refused:
// their length cannot be known from the header.
std::optional<MpegHeader> parseMpegHeader(const uint8_t* p);

// How many valid, alike MPEG frames in a row make a stream (noise must not pass).
inline constexpr int kMinMpegFrames = 3;

// Offset of the first run of kMinMpegFrames alike frames in data. When data holds the whole
// stream, a shorter run of at least two frames that ends the stream (or meets an ID3v1 tag)
// counts too.
std::optional<size_t> findMpegStream(std::span<const uint8_t> data, bool wholeStream);

// What an encoder's Xing/Info header frame at the stream's start says; -1 where it says
// nothing. (mpg123 reads no VBRI header, so such streams are measured by scanning.)
struct EncoderHeader {
    bool present = false;
    int64_t frames = -1; // audio frames, the header frame not counted
    int64_t bytes = -1;  // stream bytes, the header frame counted
};

// Looks into the first frame of data (a frame with header h starts at data[0]).
EncoderHeader parseEncoderHeader(std::span<const uint8_t> data, const MpegHeader& h);

// Frames of layer III to decode ahead of a seek target so that its bit reservoir is whole:
// the deepest reservoir spread over the smallest frames the stream's version allows.
int layer3SeekPreframes(const MpegHeader& h);

// Bytes taken by an ID3v2 tag at the start of head (header, body, footer); 0 when there is none.
// May exceed what the file holds: the caller checks.
int64_t id3v2TagSize(std::span<const uint8_t> head);

} // namespace vbmp3
