#pragma once

#include "InputFile.h"
#include "Sniff.h"
#include "Source.h"

#include <memory>

struct mpg123_handle_struct;

namespace vbmp3 {

// Where a stream's frames start in its byte range and what its first frame says.
struct MpegLayout {
    int64_t start = 0; // after any ID3v2 tags
    MpegHeader first;
    EncoderHeader header;
};

// MPEG audio layers I, II and III through mpg123, read from a byte range of a file (the
// whole file, or the data chunk of a RIFF file), as 32-bit float.
class MpegSource final : public Source {
  public:
    // Title and artist from outside the stream (RIFF INFO) fill in where the stream's tags
    // have none. nullptr when mpg123 cannot make a stream of it.
    static std::unique_ptr<Source> open(ByteRange range, const MpegLayout& layout,
                                        const std::string& title, const std::string& artist);
    ~MpegSource() override;

    const TrackMeta& meta() const override { return meta_; }
    size_t read(float* out, size_t maxFrames) override;
    bool seek(int64_t frame) override;

  private:
    MpegSource() = default;

    std::unique_ptr<ByteRange> range_; // mpg123 reads through it
    mpg123_handle_struct* mh_ = nullptr;
    TrackMeta meta_;
    int64_t pos_ = 0;
};

} // namespace vbmp3
