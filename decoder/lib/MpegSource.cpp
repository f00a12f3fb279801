#include "MpegSource.h"

#include "SampleRange.h"
#include "Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mpg123.h>

namespace vbmp3 {

static_assert(sizeof(off_t) == 8, "mpg123 must be used with 64-bit offsets");

namespace {

// Junk at the end of a file is common; a run of reads giving nothing ends the stream.
constexpr int kMaxEmptyReads = 32;

mpg123_ssize_t readRange(void* handle, void* buffer, size_t bytes) {
    return mpg123_ssize_t(static_cast<ByteRange*>(handle)->read(buffer, bytes));
}

off_t seekRange(void* handle, off_t offset, int whence) {
    return off_t(static_cast<ByteRange*>(handle)->seek(offset, whence));
}

std::string text(const mpg123_string* s) {
    return s && s->p && s->fill > 0 ? tagTextToUtf8(std::string_view(s->p, s->fill)) : "";
}

void fillTags(mpg123_handle* mh, TrackMeta& meta) {
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    if (!(mpg123_meta_check(mh) & MPG123_ID3) || mpg123_id3(mh, &v1, &v2) != MPG123_OK)
        return;
    if (v2) {
        meta.title = text(v2->title);
        meta.artist = text(v2->artist);
    }
    if (v1 && meta.title.empty())
        meta.title = tagTextToUtf8(std::string_view(v1->title, sizeof v1->title));
    if (v1 && meta.artist.empty())
        meta.artist = tagTextToUtf8(std::string_view(v1->artist, sizeof v1->artist));
}

} // namespace

std::unique_ptr<Source> MpegSource::open(ByteRange range, const MpegLayout& layout,
                                         const std::string& title, const std::string& artist) {
    std::unique_ptr<MpegSource> src(new MpegSource);
    src->range_ = std::make_unique<ByteRange>(std::move(range));
    int err = MPG123_OK;
    // No mpg123_init: it has been a no-op since 1.27.
    src->mh_ = mpg123_new(nullptr, &err);
    mpg123_handle* mh = src->mh_;
    if (!mh)
        return nullptr;

    mpg123_param2(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_NO_FRANKENSTEIN, 0);
    mpg123_param2(mh, MPG123_REMOVE_FLAGS, MPG123_FUZZY, 0);
    // The default lead-in leaves the first frames after a seek silent in VBR streams.
    if (layout.first.layer == 3)
        mpg123_param2(mh, MPG123_PREFRAMES, layer3SeekPreframes(layout.first), 0);
    // Every rate accepted at first; fixed to the stream's own once it is known.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    if (mpg123_replace_reader_handle(mh, readRange, seekRange, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, src->range_.get()) != MPG123_OK)
        return nullptr;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        channels < 1 || channels > 2 || encoding != MPG123_ENC_FLOAT_32)
        return nullptr;
    mpg123_format_none(mh);
    if (mpg123_format(mh, rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK)
        return nullptr;

    // mpg123 takes the length from a Xing/Info header and otherwise guesses from the size, so
    // without a header, or with one claiming more bytes than there are (a file cut short), the
    // length is only known by walking every frame.
    const int64_t streamBytes = src->range_->size() - layout.start;
    const EncoderHeader& header = layout.header;
    const bool headerFits = header.present && header.frames > 0 && header.bytes <= streamBytes;
    if (!headerFits && mpg123_scan(mh) != MPG123_OK)
        return nullptr;
    const off_t length = mpg123_length(mh);
    const off_t mpegFrames = mpg123_framelength(mh);
    if (length <= 0 || mpegFrames <= 0)
        return nullptr;

    TrackMeta& meta = src->meta_;
    meta.rate = int32_t(rate);
    meta.channels = channels;
    meta.frames = length;
    fillTags(mh, meta);
    if (meta.title.empty())
        meta.title = title;
    if (meta.artist.empty())
        meta.artist = artist;

    // Average over the audio frames: tags and the header frame left out.
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    mpg123_id3(mh, &v1, &v2);
    const int64_t audioBytes =
        streamBytes - (v1 ? 128 : 0) - (header.present ? layout.first.frameBytes : 0);
    const double seconds = double(mpegFrames) * layout.first.samplesPerFrame / double(rate);
    const double kbps = double(std::max<int64_t>(audioBytes, 0)) * 8.0 / seconds / 1000.0;
    // Junk after a few frames can make the figure absurd; keep it within what the field holds.
    meta.bitrateKbps = int32_t(std::lround(std::min(kbps, 1e6)));
    return src;
}

MpegSource::~MpegSource() {
    if (mh_) {
        mpg123_close(mh_);
        mpg123_delete(mh_);
    }
}

size_t MpegSource::read(float* out, size_t maxFrames) {
    const auto channels = size_t(meta_.channels);
    maxFrames = size_t(std::min<int64_t>(int64_t(maxFrames), meta_.frames - pos_));
    for (int tries = 0; maxFrames > 0 && tries < kMaxEmptyReads; ++tries) {
        size_t bytes = 0;
        const int r = mpg123_read(mh_, out, maxFrames * channels * sizeof(float), &bytes);
        const size_t frames = bytes / (channels * sizeof(float));
        if (frames > 0) {
            limitSamples(out, frames * channels);
            pos_ += int64_t(frames);
            return frames;
        }
        if (r == MPG123_DONE)
            break;
    }
    return 0;
}

bool MpegSource::seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, meta_.frames);
    if (mpg123_seek(mh_, off_t(frame), SEEK_SET) < 0)
        return false;
    pos_ = frame;
    return true;
}

} // namespace vbmp3
