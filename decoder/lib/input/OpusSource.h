// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChannelMix.h"
#include "InputFile.h"
#include "Source.h"

#include <map>
#include <memory>
#include <vector>

namespace vbmp3 {

// Ogg Opus through libopusfile: chained links, pre-skip and end trimming, the header's output
// gain and sample-accurate seeks as the format defines them. Every link is decoded at 48 kHz.
class OpusSource final : public Source {
  public:
    // A source when the file starts as an Ogg Opus stream that opens; a refusal that says why
    // when it is one that cannot be played.
    static Opened open(std::shared_ptr<InputFile> file);
    ~OpusSource() override;

    const TrackMeta& meta() const override { return meta_; }
    size_t read(float* out, size_t maxFrames) override;
    bool seek(int64_t frame) override;

  private:
    OpusSource() = default;
    struct File;

    // Frames of the link just decoded, `channels` each, into out as meta_.channels.
    void convert(const float* in, size_t frames, int channels, int link, float* out);

    std::unique_ptr<File> file_;
    TrackMeta meta_;
    int maxChannels_ = 0;
    std::map<int, StereoDownmix> downmixes_; // by link, for links of more than two channels
    // One packet's frames as decoded, given out over as many reads as the caller asks for.
    std::vector<float> decoded_;
    size_t pendingAt_ = 0;
    size_t pendingFrames_ = 0;
    int pendingChannels_ = 0;
    int pendingLink_ = 0;
    int64_t pos_ = 0;
};

} // namespace vbmp3
