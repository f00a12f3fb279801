// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommentTags.h"
#include "Id3Tags.h"
#include "InputFile.h"
#include "MpegStreamMap.h"
#include "Source.h"
#include "SplicedStream.h"

#include <memory>
#include <vector>

struct mpg123_handle_struct;

namespace vbmp3 {

// MPEG audio layers I, II and III through mpg123, as 32-bit float. mpg123 reads only the
// audio frames that a stream map found, so garbage, tags and encoder headers that do not
// match the stream never reach it.
class MpegSource final : public Source {
  public:
    // nullptr when mpg123 cannot make a stream of the mapped frames.
    static std::unique_ptr<Source> open(std::shared_ptr<InputFile> file, const MpegStreamMap& map,
                                        const PlaybackTags& tags);
    ~MpegSource() override;

    const TrackMeta& meta() const override { return meta_; }
    size_t read(float* out, size_t maxFrames) override;
    bool seek(int64_t frame) override;

  private:
    MpegSource() = default;

    bool createDecoder(const MpegHeader& first);
    bool openStream(std::shared_ptr<InputFile> file, const MpegStreamMap& map);
    bool fixOutputFormat();
    bool measureLength(const MpegStreamMap& map);
    void describe(const MpegStreamMap& map, const PlaybackTags& tags);
    // The format it was opened with: mpg123 converts to it, but its buffer must never change.
    bool sameOutputFormat();

    // Where garbage was left out: sound fades out before it and back in after the frames
    // muted there, as the decoder cannot tell what the skipped bytes would have sounded like.
    struct Join {
        int64_t silentFrom; // sample frames of the output
        int64_t silentTo;
    };
    void fadeAroundJoins(float* out, size_t frames) const;

    std::unique_ptr<SplicedStream> stream_; // mpg123 reads through it
    std::vector<Join> joins_;
    mpg123_handle_struct* mh_ = nullptr;
    TrackMeta meta_;
    int64_t pos_ = 0;
};

} // namespace vbmp3
