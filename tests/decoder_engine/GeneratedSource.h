// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "input/Source.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

// A stream computed sample by sample from its frame index.
class GeneratedSource : public vbmp3::Source {
  public:
    using Sample = std::function<float(int64_t frame, int channel)>;

    GeneratedSource(int32_t rate, int32_t channels, int64_t frames, Sample sample)
        : sample_(std::move(sample)) {
        meta_.rate = rate;
        meta_.channels = channels;
        meta_.frames = frames;
        meta_.bitrateKbps = rate * channels * 16 / 1000;
        meta_.title = "generated";
    }

    const vbmp3::TrackMeta& meta() const override { return meta_; }
    void setBitsPerSample(int bits) { meta_.bitsPerSample = bits; }

    size_t read(float* out, size_t maxFrames) override {
        const size_t n = static_cast<size_t>(std::min<int64_t>(maxFrames, meta_.frames - at_));
        for (size_t f = 0; f < n; ++f, ++at_)
            for (int c = 0; c < meta_.channels; ++c)
                out[f * meta_.channels + c] = sample_(at_, c);
        return n;
    }

    bool seek(int64_t frame) override {
        at_ = std::clamp<int64_t>(frame, 0, meta_.frames);
        return true;
    }

  private:
    vbmp3::TrackMeta meta_;
    Sample sample_;
    int64_t at_ = 0;
};

// Stereo frames that spell their own index in 16-bit values, never both zero, so what the
// device wrote tells exactly which frames were heard and in which order.
inline std::unique_ptr<vbmp3::Source> indexSource(int32_t rate, int64_t frames) {
    return std::make_unique<GeneratedSource>(rate, 2, frames, [](int64_t f, int c) {
        const int64_t v = c == 0 ? (f & 0x3fff) + 1 : (f >> 14) + 1;
        return static_cast<float>(v) / 32768.0f;
    });
}

inline int64_t frameIndex(int16_t left, int16_t right) {
    return (static_cast<int64_t>(right - 1) << 14) | (left - 1);
}

// A run of consecutive frame indices, first to last.
struct Span {
    int64_t first, last;
    bool operator==(const Span&) const = default;
};

// Runs of consecutive frame indices in what was heard of an indexSource; silence is skipped.
inline std::vector<Span> heardRuns(const std::vector<int16_t>& samples) {
    std::vector<Span> runs;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        if (samples[i] == 0 && samples[i + 1] == 0)
            continue;
        const int64_t f = frameIndex(samples[i], samples[i + 1]);
        if (!runs.empty() && runs.back().last + 1 == f)
            runs.back().last = f;
        else
            runs.push_back({f, f});
    }
    return runs;
}

// A cosine at `hz`, quantised to 16 bits so unity gain must reproduce it exactly.
inline std::unique_ptr<vbmp3::Source> toneSource(int32_t rate, int32_t channels, int64_t frames,
                                                 double hz, double amplitude) {
    return std::make_unique<GeneratedSource>(rate, channels, frames, [=](int64_t f, int) {
        const double x = amplitude * std::cos(2 * std::numbers::pi * hz * f / rate);
        return static_cast<float>(std::clamp(std::round(x * 32768), -32768.0, 32767.0) / 32768.0);
    });
}
