// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vbmp3 {

struct MpegHeader {
    int version = 0; // 10 MPEG-1, 20 MPEG-2, 25 MPEG-2.5
    int layer = 0;
    int rate = 0;
    int channels = 0;
    int bitrateKbps = 0;
    int frameBytes = 0; // 0 for free format: only the distance to the next frame tells
    int samplesPerFrame = 0;
    bool freeFormat = false;
    bool padding = false;
    bool crc = false; // two bytes of CRC follow the header
};

// The frame header at p (4 bytes), if it is a valid one. Free format and the reserved
// emphasis are accepted, as other decoders accept them.
std::optional<MpegHeader> parseMpegHeader(const uint8_t* p);

// Frames of one stream: the same version, layer, rate, channel count and kind of bitrate.
bool sameStream(const MpegHeader& a, const MpegHeader& b);

// The longest frame any stream has (free format included); longer gaps between free-format
// headers are not a stream.
inline constexpr int kMaxFrameBytes = 4096;

// How many valid, alike MPEG frames in a row make a stream (noise must not pass).
inline constexpr int kMinMpegFrames = 3;
// Free format takes more: its headers (0xFF 0xFx 0x0x) are common in binary files, and nothing
// but their spacing tells a frame. Layer I is never free format in practice: 0xFF 0xFF is the
// commonest false sync of all.
inline constexpr int kMinFreeFormatFrames = 8;

// A run of frames found in some bytes: its first header and, for free format, the frame size
// without padding that the distance between its headers gives.
struct MpegRun {
    MpegHeader first;
    int freeFormatBytes = 0;
};

// Bytes of the frame with header h; freeFormatBytes is the run's.
inline int frameBytesOf(const MpegHeader& h, int freeFormatBytes) {
    return h.freeFormat ? freeFormatBytes + (h.padding ? 1 : 0) : h.frameBytes;
}

// Whether a run of kMinMpegFrames (free format: kMinFreeFormatFrames) alike frames starts at
// data[0]. When data ends where the
// stream ends, a shorter run of at least two frames that ends it (or meets an ID3v1 tag)
// counts too.
std::optional<MpegRun> probeMpegRun(std::span<const uint8_t> data, bool endsStream);

// Offset of the first such run in data.
std::optional<size_t> findMpegStream(std::span<const uint8_t> data, bool wholeStream);

// Bytes of layer III side information after the header (and CRC) of a frame like h.
int layer3SideInfoBytes(const MpegHeader& h);

// How far back into earlier frames a layer III frame's main data starts (its bit reservoir).
int layer3MainDataBegin(std::span<const uint8_t> frame, const MpegHeader& h);

// Whether the frame is an encoder's header frame (Xing, Info or VBRI) rather than audio.
bool isEncoderHeaderFrame(std::span<const uint8_t> frame, const MpegHeader& h);

// What an encoder's Xing/Info header frame at the stream's start says; -1 where it says
// nothing. Only a hint: the frames that follow it decide the length.
struct EncoderHeader {
    bool present = false;
    int64_t frames = -1; // audio frames, the header frame not counted
    int64_t bytes = -1;  // stream bytes, the header frame counted
    int framesAt = -1;   // where the frame count is stored in the frame
};

// Looks into the first frame of data (a frame with header h starts at data[0]).
EncoderHeader parseEncoderHeader(std::span<const uint8_t> data, const MpegHeader& h);

// Frames of layer III to decode ahead of a seek target so that its bit reservoir is whole:
// the deepest reservoir spread over the smallest frames the stream's version allows.
int layer3SeekPreframes(const MpegHeader& h);

// How many bytes from a file's start otherFormatName looks at.
inline constexpr size_t kFileSignatureBytes = 264;

// What a file is, in a listener's words ("a JPEG image"), when it starts like a kind of file that
// is not ours to play: executables, shared libraries, object files, archives, compressed files,
// images, documents, video containers; empty otherwise. Frame-like bytes inside such files are
// chance, however many there are.
std::string_view otherFormatName(std::span<const uint8_t> head);

// Whether a file's first bytes carry the signature of a container played here (RIFF's is in
// RiffReader.h). Each is the content probe of its kind and what keeps other containers from
// reaching a general reader.
bool startsAsFlac(std::span<const uint8_t> head);
bool startsAsOgg(std::span<const uint8_t> head);
bool startsAsAiff(std::span<const uint8_t> head);
// MP4 starts with its ftyp box, or, as old QuickTime files do, with moov, mdat, wide or free.
bool startsAsMp4(std::span<const uint8_t> head);

// Bytes taken by an ID3v2 tag at the start of head (header, body, footer); 0 when there is none.
// May exceed what the file holds: the caller checks.
int64_t id3v2TagSize(std::span<const uint8_t> head);

} // namespace vbmp3
