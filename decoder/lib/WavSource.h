#pragma once

#include "InputFile.h"
#include "Source.h"

#include <memory>
#include <sndfile.h>

namespace vbmp3 {

// RIFF WAVE with PCM (8, 16, 24, 32 bit), float or extensible formats, through libsndfile.
class WavSource final : public Source {
  public:
    // nullptr when libsndfile refuses the file or it is not 1 or 2 channels of PCM or float.
    static std::unique_ptr<Source> open(ByteRange range, const std::string& title,
                                        const std::string& artist);
    ~WavSource() override;

    const TrackMeta& meta() const override { return meta_; }
    size_t read(float* out, size_t maxFrames) override;
    bool seek(int64_t frame) override;

  private:
    WavSource() = default;

    std::unique_ptr<ByteRange> range_; // libsndfile reads through it
    SNDFILE* sf_ = nullptr;
    TrackMeta meta_;
};

} // namespace vbmp3
