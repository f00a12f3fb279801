// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormatConverter.h"

#include <algorithm>
#include <soxr.h>

namespace vbmp3 {

// The rate is raised to at least 1 and the channels are clamped to 1 or 2, so the divisions and
// the mix below never meet a zero.
FormatConverter::FormatConverter(int rate, int channels)
    : rate_(std::max(rate, 1)), channels_(std::clamp(channels, 1, 2)) {}

FormatConverter::~FormatConverter() {
    if (resampler_)
        soxr_delete(resampler_);
}

// A non-positive source rate or an equal rate returns the count unchanged. Otherwise the result is
// rounded: 1 frame from 44100 to 48000 Hz gives (48000 + 22050) / 44100 = 1.
int64_t FormatConverter::convertedFrames(int64_t frames, int fromRate, int toRate) {
    if (fromRate <= 0 || fromRate == toRate)
        return frames;
    // Rounded to the nearest frame: a few hours at the highest rates stay well inside 64 bits.
    return (frames * toRate + fromRate / 2) / fromRate;
}

void FormatConverter::begin(int rate, std::span<const Speaker> speakers, int64_t skipped) {
    pieceRate_ = std::max(rate, 1);
    pieceChannels_ = std::max<size_t>(speakers.size(), 1);
    downmix_.reset();
    if (pieceChannels_ > 2)
        downmix_.emplace(speakers);
    // Both counters start at the skip, one in input frames and one in output frames, so the
    // promise still counts from the piece's start. Skipping 44100 frames at 44100 Hz into 48000 Hz
    // output sets outFrames_ to 48000.
    inFrames_ = skipped;
    outFrames_ = convertedFrames(skipped, pieceRate_, rate_);
    // A resampler left from the last piece is deleted along with whatever it still buffered. A new
    // one is made only when the rates differ, and for the output channel count, since mixing
    // happens before resampling.
    if (resampler_) {
        soxr_delete(resampler_);
        resampler_ = nullptr;
    }
    if (pieceRate_ != rate_) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        resampler_ =
            soxr_create(pieceRate_, rate_, unsigned(channels_), nullptr, &io, &quality, nullptr);
    }
}

void FormatConverter::convert(const float* in, size_t frames, std::vector<float>& out) {
    const auto channels = size_t(channels_);
    // The input is mixed to channels_ in mixed_ first; resample then appends the result to out.
    mixed_.resize(frames * channels);
    if (downmix_) {
        // With more than two channels the downmix makes stereo first, and a mono output then takes
        // the mean of its two sides.
        std::vector<float> stereo(frames * 2);
        downmix_->apply(in, frames, stereo.data());
        for (size_t i = 0; i < frames; ++i)
            for (size_t c = 0; c < channels; ++c)
                mixed_[i * channels + c] =
                    channels == 2 ? stereo[i * 2 + c] : (stereo[i * 2] + stereo[i * 2 + 1]) / 2;
    } else if (pieceChannels_ == channels) {
        std::copy_n(in, frames * channels, mixed_.begin());
    } else if (pieceChannels_ == 1) { // to both sides
        for (size_t i = 0; i < frames; ++i)
            mixed_[2 * i] = mixed_[2 * i + 1] = in[i];
    } else { // two to one
        for (size_t i = 0; i < frames; ++i)
            mixed_[i] = (in[2 * i] + in[2 * i + 1]) / 2;
    }
    // This is counted before resampling, so the promise that resample checks already includes
    // these frames.
    inFrames_ += int64_t(frames);
    resample(mixed_.data(), frames, out);
}

void FormatConverter::finish(std::vector<float>& out) {
    // A null input of zero frames drains what soxr still holds.
    if (resampler_)
        resample(nullptr, 0, out);
    // Exactly the length promised: the resampler's last partial frame, if any, is made up.
    const int64_t promised = convertedFrames(inFrames_, pieceRate_, rate_);
    // If the output is short, silence is added up to the promised count.
    if (outFrames_ < promised) {
        out.resize(out.size() + size_t(promised - outFrames_) * size_t(channels_), 0.0f);
        outFrames_ = promised;
    }
}

void FormatConverter::resample(const float* in, size_t frames, std::vector<float>& out) {
    const auto channels = size_t(channels_);
    const int64_t promised = convertedFrames(inFrames_, pieceRate_, rate_);
    // With equal rates the promise equals inFrames_, so every frame normally passes through and
    // the clamp only trims beyond it.
    if (!resampler_) {
        const size_t give = size_t(std::clamp<int64_t>(promised - outFrames_, 0, int64_t(frames)));
        out.insert(out.end(), in, in + give * channels);
        outFrames_ += int64_t(give);
        return;
    }
    // Never more than the piece's length promises: the resampler's flush may run over by a
    // frame.
    size_t used = 0;
    // Each round gives soxr room for the remaining input scaled to the output rate, plus 256
    // frames of slack. At most 64 rounds are run.
    for (int rounds = 0; rounds < 64; ++rounds) {
        const size_t room =
            std::max<size_t>(size_t(double(frames - used) * rate_ / pieceRate_) + 256, 256);
        const size_t at = out.size();
        out.resize(at + room * channels);
        size_t took = 0, made = 0;
        // On a soxr error the reserved room is taken back and nothing more from this call is
        // output.
        if (soxr_process(resampler_, in ? in + used * channels : nullptr, frames - used, &took,
                         out.data() + at, room, &made) != nullptr) {
            out.resize(at);
            return;
        }
        used += took;
        // The frames made are kept only up to the promised count minus what was already given.
        const size_t keep = size_t(std::clamp<int64_t>(promised - outFrames_, 0, int64_t(made)));
        out.resize(at + keep * channels);
        outFrames_ += int64_t(keep);
        // The call is done once all input is taken and soxr left the room unfilled, meaning it had
        // nothing more ready.
        if (used >= frames && made < room)
            return;
    }
}

} // namespace vbmp3
