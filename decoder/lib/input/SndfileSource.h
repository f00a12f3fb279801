// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChannelMix.h"
#include "Id3Tags.h"
#include "InputFile.h"
#include "Source.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace vbmp3 {

// What libsndfile reads: optionally a header of our own, then a window of the file.
struct SndfileBytes {
    std::vector<unsigned char> header;
    ByteRange data;
    int64_t pos = 0;

    int64_t size() const { return int64_t(header.size()) + data.size(); }
    size_t read(void* buffer, size_t bytes);
    int64_t seek(int64_t offset, int whence);
};

// Which files libsndfile may open here; any other container or codec it knows is refused.
// Ogg, FLAC and AIFF PCM have readers of their own; AIFF's other codecs come here behind a
// header the library makes.
enum class SndfileKind { Wav, Aiff };

// A file decoded by libsndfile as float, mixed down to stereo when it has more channels.
class SndfileSource final : public Source {
  public:
    // nullptr unless libsndfile opens `bytes` as `kind` with a codec played here. `tags` fill
    // in what the file's own tags leave empty. Compressed WAV data ends in a whole block: the
    // file's own count (`codedFrames`, when known) says where its sound ends.
    static std::unique_ptr<Source> open(std::unique_ptr<SndfileBytes> bytes, SndfileKind kind,
                                        const TagText& tags = {}, int64_t codedFrames = -1);
    ~SndfileSource() override;

    const TrackMeta& meta() const override { return meta_; }
    size_t read(float* out, size_t maxFrames) override;
    bool seek(int64_t frame) override;

  private:
    SndfileSource() = default;
    // A new pass from the start, for codecs libsndfile cannot seek in.
    bool reopen();

    std::unique_ptr<SndfileBytes> bytes_;
    SNDFILE* sf_ = nullptr;
    TrackMeta meta_;
    int fileChannels_ = 0;
    std::optional<StereoDownmix> downmix_; // more than two channels
    std::vector<float> unmixed_;
    int64_t pos_ = 0;
};

} // namespace vbmp3
