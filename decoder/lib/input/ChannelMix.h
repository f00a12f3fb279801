// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace vbmp3 {

// Where a channel of a file is meant to be heard.
enum class Speaker {
    FrontLeft,
    FrontRight,
    Center,
    Lfe,
    BackLeft,
    BackRight,
    SideLeft,
    SideRight,
    BackCenter,
    Unknown, // heard in the middle
};

// The usual layouts by channel count: WAV, FLAC, AIFF and MP4 order the speakers one way, Ogg
// (Vorbis and Opus) another.
std::vector<Speaker> wavSpeakerOrder(int channels);
std::vector<Speaker> vorbisSpeakerOrder(int channels);

// Mixes any number of channels down to stereo with the standard surround coefficients (centre
// and surrounds at -3 dB, LFE left out), scaled so that no input within full scale clips.
class StereoDownmix {
  public:
    explicit StereoDownmix(std::span<const Speaker> speakers);

    size_t inputChannels() const { return left_.size(); }
    // frames frames of inputChannels() samples each from in, as stereo into out.
    void apply(const float* in, size_t frames, float* out) const;

    float leftGain(size_t channel) const { return left_[channel]; }
    float rightGain(size_t channel) const { return right_[channel]; }

  private:
    std::vector<float> left_;
    std::vector<float> right_;
};

} // namespace vbmp3
