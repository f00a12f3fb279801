// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "MpegSource.h"

#include "SampleRange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mpg123.h>

namespace vbmp3 {

static_assert(sizeof(off_t) == 8, "mpg123 must be used with 64-bit offsets");

namespace {

// A run of reads giving nothing (a format message, a frame mpg123 could not use) ends the
// stream.
constexpr int kMaxEmptyReads = 32;

// Long enough to cover a layer III frame's overlap and the synthesis filter's delay on either
// side of a join, short enough to lose little sound.
constexpr int64_t kJoinFadeFrames = 2304;

mpg123_ssize_t readStream(void* handle, void* buffer, size_t bytes) {
    return mpg123_ssize_t(static_cast<SplicedStream*>(handle)->read(buffer, bytes));
}

off_t seekStream(void* handle, off_t offset, int whence) {
    return off_t(static_cast<SplicedStream*>(handle)->seek(offset, whence));
}

} // namespace

std::unique_ptr<Source> MpegSource::open(std::shared_ptr<InputFile> file, const MpegStreamMap& map,
                                         const PlaybackTags& tags) {
    if (!file || map.segments.empty())
        return nullptr;
    std::unique_ptr<MpegSource> src(new MpegSource);
    if (!src->createDecoder(map.format()) || !src->openStream(std::move(file), map) ||
        !src->fixOutputFormat() || !src->measureLength(map))
        return nullptr;
    src->describe(map, tags);
    return src;
}

bool MpegSource::createDecoder(const MpegHeader& first) {
    int err = MPG123_OK;
    // No mpg123_init: it has been a no-op since 1.27.
    mh_ = mpg123_new(nullptr, &err);
    if (!mh_)
        return false;
    // No MPG123_NO_FRANKENSTEIN: a change of format mid-stream goes on, converted to the
    // format fixed below.
    mpg123_param2(mh_, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_SKIP_ID3V2, 0);
    mpg123_param2(mh_, MPG123_REMOVE_FLAGS, MPG123_FUZZY, 0);
    // The default lead-in leaves the first frames after a seek silent in VBR streams.
    if (first.layer == 3)
        mpg123_param2(mh_, MPG123_PREFRAMES, layer3SeekPreframes(first), 0);
    // Every rate accepted at first; fixed to the stream's own once it is known.
    mpg123_format_none(mh_);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    return true;
}

bool MpegSource::openStream(std::shared_ptr<InputFile> file, const MpegStreamMap& map) {
    stream_ = std::make_unique<SplicedStream>(std::move(file), map);
    return mpg123_replace_reader_handle(mh_, readStream, seekStream, nullptr) == MPG123_OK &&
           mpg123_open_handle(mh_, stream_.get()) == MPG123_OK;
}

bool MpegSource::fixOutputFormat() {
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        channels < 1 || channels > 2 || encoding != MPG123_ENC_FLOAT_32)
        return false;
    // From here on, frames of another rate or channel count are resampled or mixed to this.
    mpg123_format_none(mh_);
    if (mpg123_format(mh_, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
        return false;
    meta_.rate = int32_t(rate);
    meta_.channels = channels;
    return true;
}

// Gapless streams take their length from mpg123, which trims the encoder's delay and padding;
// every other stream plays every frame the map found, whole.
bool MpegSource::measureLength(const MpegStreamMap& map) {
    if (map.gapless) {
        const off_t length = mpg123_length(mh_);
        meta_.frames = length;
        return length > 0;
    }
    double frames = 0;
    for (const MpegSegment& seg : map.segments) {
        const double perFrame = double(seg.format.samplesPerFrame) * meta_.rate / seg.format.rate;
        if (seg.afterLoss) {
            const auto at = int64_t(std::llround(frames));
            joins_.push_back({at, at + int64_t(std::llround(double(seg.mutedFrames) * perFrame))});
        }
        frames += double(seg.frames) * perFrame;
    }
    meta_.frames = int64_t(std::llround(frames));
    return meta_.frames > 0;
}

void MpegSource::describe(const MpegStreamMap& map, const PlaybackTags& tags) {
    tags.fillMeta(meta_);
    // Average over the audio frames: tags, garbage and the header frame left out.
    double seconds = 0;
    for (const MpegSegment& seg : map.segments)
        seconds += double(seg.frames) * seg.format.samplesPerFrame / seg.format.rate;
    const double kbps = double(map.audioBytes) * 8.0 / seconds / 1000.0;
    meta_.bitrateKbps = int32_t(std::lround(std::min(kbps, 1e6)));
}

MpegSource::~MpegSource() {
    if (mh_) {
        mpg123_close(mh_);
        mpg123_delete(mh_);
    }
}

size_t MpegSource::read(float* out, size_t maxFrames) {
    const auto channels = size_t(meta_.channels);
    maxFrames = size_t(std::min<int64_t>(int64_t(maxFrames), meta_.frames - pos_));
    for (int tries = 0; maxFrames > 0 && tries < kMaxEmptyReads; ++tries) {
        size_t bytes = 0;
        const int r = mpg123_read(mh_, out, maxFrames * channels * sizeof(float), &bytes);
        const size_t frames = bytes / (channels * sizeof(float));
        if (frames > 0) {
            limitSamples(out, frames * channels);
            fadeAroundJoins(out, frames);
            pos_ += int64_t(frames);
            return frames;
        }
        if (r == MPG123_DONE || (r == MPG123_NEW_FORMAT && !sameOutputFormat()))
            break;
    }
    return 0;
}

void MpegSource::fadeAroundJoins(float* out, size_t frames) const {
    const int64_t from = pos_, to = pos_ + int64_t(frames);
    const auto channels = size_t(meta_.channels);
    // Joins are in stream order: start at the first whose fade-in ends after `from`.
    auto first = std::lower_bound(joins_.begin(), joins_.end(), from, [](const Join& j, int64_t t) {
        return j.silentTo + kJoinFadeFrames <= t;
    });
    for (auto it = first; it != joins_.end() && it->silentFrom - kJoinFadeFrames < to; ++it) {
        const Join& join = *it;
        for (int64_t t = std::max(from, join.silentFrom - kJoinFadeFrames);
             t < std::min(to, join.silentTo + kJoinFadeFrames); ++t) {
            const int64_t distance = t < join.silentFrom  ? join.silentFrom - t
                                     : t >= join.silentTo ? t - join.silentTo + 1
                                                          : 0;
            const float gain = float(distance) / float(kJoinFadeFrames);
            for (size_t c = 0; c < channels; ++c)
                out[size_t(t - from) * channels + c] *= gain;
        }
    }
}

bool MpegSource::sameOutputFormat() {
    long rate = 0;
    int channels = 0, encoding = 0;
    return mpg123_getformat(mh_, &rate, &channels, &encoding) == MPG123_OK && rate == meta_.rate &&
           channels == meta_.channels && encoding == MPG123_ENC_FLOAT_32;
}

bool MpegSource::seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, meta_.frames);
    if (mpg123_seek(mh_, off_t(frame), SEEK_SET) < 0)
        return false;
    pos_ = frame;
    return true;
}

} // namespace vbmp3
