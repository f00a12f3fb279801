#include "WavSource.h"

#include "SampleRange.h"

#include <algorithm>

namespace vbmp3 {

namespace {

ByteRange& rangeOf(void* handle) {
    return *static_cast<ByteRange*>(handle);
}

SF_VIRTUAL_IO rangeIo() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* h) -> sf_count_t { return rangeOf(h).size(); };
    io.seek = [](sf_count_t offset, int whence, void* h) -> sf_count_t {
        return rangeOf(h).seek(offset, whence);
    };
    io.read = [](void* buffer, sf_count_t bytes, void* h) -> sf_count_t {
        return bytes > 0 ? sf_count_t(rangeOf(h).read(buffer, size_t(bytes))) : 0;
    };
    io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [](void* h) -> sf_count_t { return rangeOf(h).pos; };
    return io;
}

// Bits per sample of the formats played; 0 for any other.
int sampleBits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    default:
        return 0;
    }
}

} // namespace

std::unique_ptr<Source> WavSource::open(ByteRange range, const std::string& title,
                                        const std::string& artist) {
    std::unique_ptr<WavSource> src(new WavSource);
    src->range_ = std::make_unique<ByteRange>(std::move(range));
    SF_VIRTUAL_IO io = rangeIo();
    SF_INFO info{};
    src->sf_ = sf_open_virtual(&io, SFM_READ, &info, src->range_.get());
    if (!src->sf_)
        return nullptr;
    const int type = info.format & SF_FORMAT_TYPEMASK;
    const int bits = sampleBits(info.format);
    if ((type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX) || bits == 0 || info.channels < 1 ||
        info.channels > 2 || info.samplerate <= 0 || info.frames <= 0)
        return nullptr;

    TrackMeta& meta = src->meta_;
    meta.title = title;
    meta.artist = artist;
    meta.rate = info.samplerate;
    meta.channels = info.channels;
    meta.frames = info.frames;
    // The nominal data rate of the samples, as stored.
    meta.bitrateKbps = int32_t(int64_t(info.samplerate) * info.channels * bits / 1000);
    return src;
}

WavSource::~WavSource() {
    if (sf_)
        sf_close(sf_);
}

size_t WavSource::read(float* out, size_t maxFrames) {
    const sf_count_t got = sf_readf_float(sf_, out, sf_count_t(maxFrames));
    if (got <= 0)
        return 0;
    const size_t samples = size_t(got) * size_t(meta_.channels);
    // Float files may hold samples beyond full scale.
    limitSamples(out, samples);
    return size_t(got);
}

bool WavSource::seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, meta_.frames);
    return sf_seek(sf_, sf_count_t(frame), SEEK_SET) >= 0;
}

} // namespace vbmp3
