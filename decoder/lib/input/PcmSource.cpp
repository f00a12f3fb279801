// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PcmSource.h"

#include "SampleRange.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace vbmp3 {

namespace {

// Frames decoded at a time: bounds the buffers whatever the channel count.
constexpr size_t kBlockFrames = 1024;
// More channels than any real recording.
constexpr int kMaxChannels = 64;

uint64_t storedBits(const uint8_t* p, int bytes, bool bigEndian) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[bigEndian ? i : bytes - 1 - i];
    return v;
}

} // namespace

bool PcmLayout::valid() const {
    if (encoding == Encoding::Float)
        return bytes == 4 || bytes == 8;
    return bytes >= 1 && bytes <= 4;
}

void decodePcm(const uint8_t* in, size_t samples, const PcmLayout& layout, float* out) {
    const int bytes = layout.bytes;
    const int bits = 8 * bytes;
    // Scaled as float after the conversion, as the other readers scale: 16-bit stays exact, and
    // 32-bit rounds the same way everywhere.
    const float scale = 1.0f / float(uint64_t(1) << (bits - 1));
    for (size_t i = 0; i < samples; ++i, in += bytes) {
        const uint64_t v = storedBits(in, bytes, layout.bigEndian);
        switch (layout.encoding) {
        case PcmLayout::Encoding::Float:
            out[i] =
                bytes == 4 ? std::bit_cast<float>(uint32_t(v)) : float(std::bit_cast<double>(v));
            break;
        case PcmLayout::Encoding::Unsigned:
            out[i] = float(int64_t(v) - (int64_t(1) << (bits - 1))) * scale;
            break;
        case PcmLayout::Encoding::Signed:
            // Sign-extended from the container's top bit.
            out[i] = float(int32_t(uint32_t(v << (32 - bits)))) * (1.0f / float(uint64_t(1) << 31));
            break;
        }
    }
}

std::unique_ptr<Source> PcmSource::open(ByteRange data, const PcmLayout& layout, int channels,
                                        TrackMeta meta, int64_t maxFrames) {
    if (!data.file || !layout.valid() || channels < 1 || channels > kMaxChannels)
        return nullptr;
    std::unique_ptr<PcmSource> src(new PcmSource);
    src->frameBytes_ = size_t(layout.bytes) * size_t(channels);
    int64_t frames = data.size() / int64_t(src->frameBytes_);
    if (maxFrames >= 0)
        frames = std::min(frames, maxFrames);
    if (frames <= 0)
        return nullptr;
    src->data_ = std::move(data);
    src->layout_ = layout;
    src->fileChannels_ = channels;
    if (channels > 2)
        src->downmix_.emplace(wavSpeakerOrder(channels));
    src->meta_ = std::move(meta);
    src->meta_.channels = std::min(channels, 2);
    src->meta_.frames = frames;
    // Deeper than 16 bits, the output keeps the samples as floats.
    src->meta_.bitsPerSample = layout.bytes * 8;
    // The nominal data rate of the samples, as stored.
    src->meta_.bitrateKbps = int32_t(std::min<int64_t>(
        int64_t(src->meta_.rate) * channels * layout.bytes * 8 / 1000, INT32_MAX));
    return src;
}

size_t PcmSource::read(float* out, size_t maxFrames) {
    const size_t frames = size_t(
        std::clamp<int64_t>(meta_.frames - pos_, 0, int64_t(std::min(maxFrames, kBlockFrames))));
    if (frames == 0)
        return 0;
    raw_.resize(frames * frameBytes_);
    // A file that shrank since it was opened ends where its last whole frame is.
    const size_t got = data_.read(raw_.data(), raw_.size()) / frameBytes_;
    if (got < frames)
        data_.seek(pos_ * int64_t(frameBytes_) + int64_t(got * frameBytes_), SEEK_SET);
    const size_t samples = got * size_t(fileChannels_);
    if (downmix_) {
        unmixed_.resize(samples);
        decodePcm(raw_.data(), samples, layout_, unmixed_.data());
        limitSamples(unmixed_.data(), samples);
        downmix_->apply(unmixed_.data(), got, out);
    } else {
        decodePcm(raw_.data(), samples, layout_, out);
        // Float files may hold samples beyond full scale.
        limitSamples(out, samples);
    }
    pos_ += int64_t(got);
    return got;
}

bool PcmSource::seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, meta_.frames);
    if (data_.seek(frame * int64_t(frameBytes_), SEEK_SET) < 0)
        return false;
    pos_ = frame;
    return true;
}

} // namespace vbmp3
