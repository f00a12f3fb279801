// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChannelMix.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

typedef struct soxr* soxr_t;

namespace vbmp3 {

// Turns pieces of decoded audio of any rate and channel layout into one format: the channels by
// our own mix (one channel to both sides, two to one as their mean, more down to stereo), the
// rate by libsoxr. For the links of a chain that change format, and for a queue that joins
// tracks of different formats into one stream.
//
// A piece of n frames always comes out as exactly convertedFrames(n, its rate, the rate) frames,
// so a length can be known before anything is converted.
class FormatConverter {
  public:
    FormatConverter(int rate, int channels);
    ~FormatConverter();
    FormatConverter(const FormatConverter&) = delete;
    FormatConverter& operator=(const FormatConverter&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }

    static int64_t convertedFrames(int64_t frames, int fromRate, int toRate);

    // Starts a piece of `rate` Hz laid out as `speakers`, `skipped` frames into it (after a seek).
    // Whatever the last piece still held is dropped.
    void begin(int rate, std::span<const Speaker> speakers, int64_t skipped = 0);
    // `frames` frames of the piece, interleaved; what comes out is added to `out`.
    void convert(const float* in, size_t frames, std::vector<float>& out);
    // The piece has ended: the rest of it is added to `out`.
    void finish(std::vector<float>& out);

  private:
    void resample(const float* in, size_t frames, std::vector<float>& out);

    int rate_;
    int channels_;
    int pieceRate_ = 0;
    size_t pieceChannels_ = 0;
    std::optional<StereoDownmix> downmix_;
    soxr_t resampler_ = nullptr;
    int64_t inFrames_ = 0;  // of the piece, from its start
    int64_t outFrames_ = 0; // given out for it, from its start
    std::vector<float> mixed_;
};

} // namespace vbmp3
