// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FormatConverter.h"
#include "InputFile.h"
#include "Source.h"

#include <memory>
#include <vector>

namespace vbmp3 {

// Ogg Vorbis through libvorbisfile, whose seeks land on the sample anywhere in the stream
// (libsndfile's land hundreds of samples late in the last pages). The links of a chain that
// change rate or channels are converted to the first link's format.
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

    // The frames of a link: in its own rate, and as converted to the track's.
    struct Link {
        int64_t inStart;
        int64_t inFrames;
        int64_t outStart;
        int64_t outFrames;
    };

    // Decodes on, into pending_; false at the end of the stream.
    bool decodeMore();
    void startLink(int link, int64_t skipped);

    std::unique_ptr<File> file_;
    TrackMeta meta_;
    std::vector<Link> links_;
    std::unique_ptr<FormatConverter> converter_;
    int link_ = -1; // the link being decoded
    std::vector<float> decoded_;
    std::vector<float> pending_; // converted, not yet read
    size_t pendingAt_ = 0;
    size_t skipFrames_ = 0;
    int64_t pos_ = 0;
};

} // namespace vbmp3
