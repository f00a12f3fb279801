// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChannelMix.h"

#include <algorithm>

namespace vbmp3 {

namespace {
// 1/√2: the amplitude gain that halves a channel's power.
constexpr float kMinus3dB = 0.70710678f;
} // namespace

// Channel counts from 1 to 8 have fixed layouts; any other count gets one Unknown per channel, and
// zero or a negative count gives an empty list.
std::vector<Speaker> wavSpeakerOrder(int channels) {
    using enum Speaker;
    switch (channels) {
    case 1:
        return {Center};
    case 2:
        return {FrontLeft, FrontRight};
    case 3:
        return {FrontLeft, FrontRight, Center};
    case 4:
        return {FrontLeft, FrontRight, BackLeft, BackRight};
    case 5:
        return {FrontLeft, FrontRight, Center, BackLeft, BackRight};
    case 6:
        return {FrontLeft, FrontRight, Center, Lfe, BackLeft, BackRight};
    case 7:
        return {FrontLeft, FrontRight, Center, Lfe, BackCenter, SideLeft, SideRight};
    case 8:
        return {FrontLeft, FrontRight, Center, Lfe, BackLeft, BackRight, SideLeft, SideRight};
    default:
        return std::vector<Speaker>(size_t(std::max(channels, 0)), Unknown);
    }
}

// Only 3, 5, 6, 7 and 8 channels differ from WAV order, mostly by putting centre between the
// fronts; 1, 2, 4 and other counts fall back to wavSpeakerOrder.
std::vector<Speaker> vorbisSpeakerOrder(int channels) {
    using enum Speaker;
    switch (channels) {
    case 3:
        return {FrontLeft, Center, FrontRight};
    case 5:
        return {FrontLeft, Center, FrontRight, BackLeft, BackRight};
    case 6:
        return {FrontLeft, Center, FrontRight, BackLeft, BackRight, Lfe};
    case 7:
        return {FrontLeft, Center, FrontRight, SideLeft, SideRight, BackCenter, Lfe};
    case 8:
        return {FrontLeft, Center, FrontRight, SideLeft, SideRight, BackLeft, BackRight, Lfe};
    default:
        return wavSpeakerOrder(channels);
    }
}

// Gives each input channel a left and right gain by its speaker, then scales every gain down
// together.
StereoDownmix::StereoDownmix(std::span<const Speaker> speakers) {
    for (const Speaker s : speakers) {
        float l = 0, r = 0;
        switch (s) {
        case Speaker::FrontLeft:
            l = 1;
            break;
        case Speaker::FrontRight:
            r = 1;
            break;
        case Speaker::BackLeft:
        case Speaker::SideLeft:
            l = kMinus3dB;
            break;
        case Speaker::BackRight:
        case Speaker::SideRight:
            r = kMinus3dB;
            break;
        case Speaker::Center:
        case Speaker::BackCenter:
        case Speaker::Unknown:
            // Centre-like and unplaced channels go to both sides equally, so they sound in the
            // middle.
            l = r = kMinus3dB;
            break;
        case Speaker::Lfe:
            break;
        }
        left_.push_back(l);
        right_.push_back(r);
    }
    // Every channel at full scale in phase must still fit.
    float sumLeft = 0, sumRight = 0;
    for (size_t i = 0; i < left_.size(); ++i) {
        sumLeft += left_[i];
        sumRight += right_[i];
    }
    // The floor of 1 keeps stereo or mono from being boosted. For 5.1 in WAV order, the left gains
    // are 1, 0, .707, 0, .707 and 0, which sum to 2.414, so FrontLeft ends at 0.414.
    const float peak = std::max({sumLeft, sumRight, 1.0f});
    for (size_t i = 0; i < left_.size(); ++i) {
        left_[i] /= peak;
        right_[i] /= peak;
    }
}

// in is interleaved with inputChannels() samples per frame; out must hold 2 × frames samples.
void StereoDownmix::apply(const float* in, size_t frames, float* out) const {
    const size_t channels = left_.size();
    for (size_t f = 0; f < frames; ++f) {
        const float* frame = in + f * channels;
        float l = 0, r = 0;
        for (size_t c = 0; c < channels; ++c) {
            l += frame[c] * left_[c];
            r += frame[c] * right_[c];
        }
        // Clamping catches only input already beyond full scale, since the gains alone cannot push
        // a sum past 1.
        out[2 * f] = std::clamp(l, -1.0f, 1.0f);
        out[2 * f + 1] = std::clamp(r, -1.0f, 1.0f);
    }
}

} // namespace vbmp3
