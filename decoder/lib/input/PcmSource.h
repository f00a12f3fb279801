// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChannelMix.h"
#include "InputFile.h"
#include "Source.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vbmp3 {

// How uncompressed samples are stored.
struct PcmLayout {
    enum class Encoding { Signed, Unsigned, Float };
    Encoding encoding = Encoding::Signed;
    int bytes = 2; // per sample: 1 to 4 for integers, 4 or 8 for floats
    bool bigEndian = true;

    bool valid() const;
};

// samples samples stored as layout says, from in, as floats: integers scaled by their
// container's full scale (a sample narrower than its bytes is stored in the high bits), floats
// as they are.
void decodePcm(const uint8_t* in, size_t samples, const PcmLayout& layout, float* out);

// Uncompressed samples that fill a window of a file, decoded here: exact, and any length the
// window holds. More than two channels are mixed down to stereo in the usual speaker order.
class PcmSource final : public Source {
  public:
    // nullptr when the layout or the channel count is not one played, or no whole frame is
    // there. meta's rate, title and artist are taken; its channels, bitrate and frames are
    // filled in here; at most maxFrames frames play (-1: as many as the window holds).
    static std::unique_ptr<Source> open(ByteRange data, const PcmLayout& layout, int channels,
                                        TrackMeta meta, int64_t maxFrames);

    const TrackMeta& meta() const override { return meta_; }
    size_t read(float* out, size_t maxFrames) override;
    bool seek(int64_t frame) override;

  private:
    PcmSource() = default;

    ByteRange data_;
    PcmLayout layout_;
    TrackMeta meta_;
    int fileChannels_ = 0;
    size_t frameBytes_ = 0;
    std::optional<StereoDownmix> downmix_; // more than two channels
    std::vector<uint8_t> raw_;
    std::vector<float> unmixed_;
    int64_t pos_ = 0;
};

} // namespace vbmp3
