// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vbmp3 {

// What a source learned about a file when it opened it.
struct TrackMeta {
    std::string title;  // UTF-8, may be empty
    std::string artist; // UTF-8, may be empty
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t bitrateKbps = 0;
    int64_t frames = 0; // exact length in sample frames, gapless
    // The depth the file's samples carry (lossy codecs count as 16): a deeper source is sent to
    // the sound server without rounding to 16 bits.
    int bitsPerSample = 16;
    // The track's ReplayGain, when its tags carry one: the gain in dB against the ReplayGain
    // reference level, and the peak as a linear sample value (0: unknown).
    std::optional<double> trackGainDb;
    double trackPeak = 0;
    // Loop points from the tags, in frames of the track: a loop from loopStart up to (not
    // including) loopEnd; -1 where the tags say nothing. Checked against the length by the
    // engine, not here.
    int64_t loopStart = -1;
    int64_t loopEnd = -1;
};

// A decoded stream: interleaved float samples in [-1, 1], `channels` per frame.
// Used by one thread at a time.
class Source {
  public:
    virtual ~Source() = default;
    virtual const TrackMeta& meta() const = 0;
    // Up to maxFrames frames into out; 0 only at the end of the stream (or an unrecoverable error).
    virtual size_t read(float* out, size_t maxFrames) = 0;
    // Sample-accurate: the next read starts at `frame` (clamped to the stream's length).
    virtual bool seek(int64_t frame) = 0;
};

// What an opener gives: the source, or nullptr and why, in a listener's words ("damaged FLAC
// header"); an empty reason leaves the words to the kind of file it was taken for.
struct Opened {
    std::unique_ptr<Source> source;
    std::string refusal;

    Opened() = default;
    Opened(std::nullptr_t) {}
    template <typename S> Opened(std::unique_ptr<S> opened) : source(std::move(opened)) {}
    static Opened refused(std::string why) {
        Opened o;
        o.refusal = std::move(why);
        return o;
    }
};

// Recognises the file by content; nullptr when it is not a playable file, and then `failure`,
// when given, says why in a listener's words ("empty file", "damaged FLAC file"). The engine
// refuses a stream whose format the output cannot play (Limits.h).
std::unique_ptr<Source> openSource(const char* path, std::string* failure = nullptr);

} // namespace vbmp3
