#pragma once

#include "InputFile.h"
#include "RiffReader.h"
#include "Source.h"

#include <memory>
#include <sndfile.h>
#include <vector>

namespace vbmp3 {

// RIFF WAVE with PCM (8, 16, 24, 32 bit), float or extensible formats, through libsndfile.
class WavSource final : public Source {
  public:
    // The fmt and data chunks that `riff` found in `file`; nullptr when libsndfile refuses them
    // or they are not 1 or 2 channels of PCM or float.
    static std::unique_ptr<Source> open(std::shared_ptr<InputFile> file, const RiffInfo& riff);
    ~WavSource() override;

    const TrackMeta& meta() const override { return meta_; }
    size_t read(float* out, size_t maxFrames) override;
    bool seek(int64_t frame) override;

    // What libsndfile reads: a header of our own with the fmt chunk, then the data chunk.
    struct CanonicalFile {
        std::vector<unsigned char> header;
        ByteRange data;
        int64_t pos = 0;

        int64_t size() const { return int64_t(header.size()) + data.size(); }
        size_t read(void* buffer, size_t bytes);
        int64_t seek(int64_t offset, int whence);
    };

  private:
    WavSource() = default;

    std::unique_ptr<CanonicalFile> file_;
    SNDFILE* sf_ = nullptr;
    TrackMeta meta_;
};

} // namespace vbmp3
