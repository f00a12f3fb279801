// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChannelMix.h"
#include "Id3Tags.h"
#include "InputFile.h"
#include "Source.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace vbmp3 {

// FLAC through libFLAC. The length is the stream's own: a total of 0 ("unknown") or one that
// the stream does not bear out is replaced at open by where the last whole frame ends, and
// libFLAC is shown that length, so its seeks reach every sample that plays. A failed seek
// leaves the decoder at the start, ready for the next play or seek.
class FlacSource final : public Source {
  public:
    // A source when the bytes from `begin` to the end of the file are a FLAC stream with audio.
    // `outside` (an ID3v2 tag in front of the stream) fills in what the stream's own tags leave
    // empty.
    static Opened open(std::shared_ptr<InputFile> file, int64_t begin = 0,
                       const TagText& outside = {});
    ~FlacSource() override;
    FlacSource(const FlacSource&) = delete;
    FlacSource& operator=(const FlacSource&) = delete;

    const TrackMeta& meta() const override { return meta_; }
    size_t read(float* out, size_t maxFrames) override;
    bool seek(int64_t frame) override;

  private:
    FlacSource() = default;
    struct Callbacks;

    bool decodeMore();
    bool restart();
    // What libFLAC reads in place of the file's own bytes: STREAMINFO with the length found,
    // and, once a seek table has misled a seek, no seek table.
    void presentEdits();
    void takeFrame(const int32_t* const channels[], size_t frames, int bitsPerSample);

    void* decoder_ = nullptr; // FLAC__StreamDecoder
    // The stream up to the end of its last frame, when that was found.
    EditedBytes bytes_;
    // STREAMINFO's body as libFLAC is shown it, with the total that was found.
    std::array<uint8_t, 34> streamInfo_{};
    // Where the seek tables' block headers lie in the stream; hidden once one has misled a seek:
    // a seek table is a hint, searching the frames is the truth.
    std::vector<int64_t> seekTables_;
    bool seekTablesHidden_ = false;
    TrackMeta meta_;
    int fileChannels_ = 0;
    std::optional<StereoDownmix> downmix_;
    std::vector<float> unmixed_;
    std::vector<float> pending_; // decoded, not yet read: interleaved, meta_.channels a frame
    size_t pendingAt_ = 0;       // samples of pending_ already read
    int64_t pos_ = 0;
    bool failed_ = false; // libFLAC gave up on this pass; a seek starts a new one
};

} // namespace vbmp3
