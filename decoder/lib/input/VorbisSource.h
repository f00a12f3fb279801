// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChannelMix.h"
#include "InputFile.h"
#include "Source.h"

#include <memory>
#include <optional>
#include <vector>

namespace vbmp3 {

// Ogg Vorbis through libvorbisfile, whose seeks land on the sample anywhere in the stream
// (libsndfile's land hundreds of samples late in the last pages).
class VorbisSource final : public Source {
  public:
    // nullptr unless the file is an Ogg Vorbis stream.
    static std::unique_ptr<Source> open(std::shared_ptr<InputFile> file);
    ~VorbisSource() override;

    const TrackMeta& meta() const override { return meta_; }
    size_t read(float* out, size_t maxFrames) override;
    bool seek(int64_t frame) override;

  private:
    VorbisSource() = default;
    struct File;

    std::unique_ptr<File> file_;
    TrackMeta meta_;
    int fileChannels_ = 0;
    std::optional<StereoDownmix> downmix_;
    std::vector<float> unmixed_;
    int64_t pos_ = 0;
};

} // namespace vbmp3
