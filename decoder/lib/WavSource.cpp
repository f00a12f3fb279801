/*
 * Plays WAV files through libsndfile without letting it parse the file itself. open builds a RIFF
 * header in memory from the fmt chunk that readRiff located. CanonicalFile then serves that
 * header, followed by the original data chunk's bytes, through libsndfile's virtual I/O callbacks.
 * Reads decode to float and pass through limitSamples, and seeks are clamped to the track's
 * frames.
 */
#include "WavSource.h"

#include "SampleRange.h"

#include <algorithm>

namespace vbmp3 {

namespace {

// Longer fmt chunks are not any format we play.
constexpr int64_t maxFormatBytes = 256;

// The handle is the CanonicalFile given to sf_open_virtual.
WavSource::CanonicalFile& fileOf(void* handle) {
    return *static_cast<WavSource::CanonicalFile*>(handle);
}

SF_VIRTUAL_IO canonicalIo() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* h) -> sf_count_t { return fileOf(h).size(); };
    io.seek = [](sf_count_t offset, int whence, void* h) -> sf_count_t {
        return fileOf(h).seek(offset, whence);
    };
    io.read = [](void* buffer, sf_count_t bytes, void* h) -> sf_count_t {
        return bytes > 0 ? sf_count_t(fileOf(h).read(buffer, size_t(bytes))) : 0;
    };
    // The file is opened only for reading, so writes take nothing.
    io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [](void* h) -> sf_count_t { return fileOf(h).pos; };
    return io;
}

void putLe32(std::vector<unsigned char>& out, uint64_t value) {
    // RIFF sizes are 32 bits, so larger values are written as 0xFFFFFFFF.
    const auto v = uint32_t(std::min<uint64_t>(value, 0xFFFFFFFFu));
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

void putTag(std::vector<unsigned char>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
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

size_t WavSource::CanonicalFile::read(void* buffer, size_t bytes) {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    // Header bytes come first: with a 44-byte header, pos 40 and 10 bytes asked, 4 come from the
    // header and 6 from data offset 0.
    if (pos < int64_t(header.size())) {
        done = std::min(bytes, header.size() - size_t(pos));
        std::copy_n(header.begin() + std::ptrdiff_t(pos), done, out);
    }
    if (done < bytes) {
        const int64_t at = pos + int64_t(done) - int64_t(header.size());
        // The data range is seeked only when its own position differs, so sequential reads do not
        // seek.
        if (data.pos != at)
            data.seek(at, SEEK_SET);
        done += data.read(out + done, bytes - done);
    }
    pos += int64_t(done);
    return done;
}

int64_t WavSource::CanonicalFile::seek(int64_t offset, int whence) {
    const int64_t to = seekTarget(pos, size(), offset, whence);
    // A negative target leaves the position unchanged and is passed back.
    if (to >= 0)
        pos = to;
    return to;
}

// libsndfile sees only the fmt and data chunks: whatever else the file holds cannot lead its
// parser astray (a LIST chunk whose entries ran backwards kept it busy for minutes).
std::unique_ptr<Source> WavSource::open(std::shared_ptr<InputFile> file, const RiffInfo& riff) {
    const int64_t formatBytes = riff.formatEnd - riff.formatBegin;
    if (!file || !riff.hasFormat || formatBytes < 16 || formatBytes > maxFormatBytes ||
        riff.dataBegin < 0 || riff.dataEnd <= riff.dataBegin)
        return nullptr;
    std::vector<unsigned char> format(size_t(formatBytes), 0);
    if (file->readAt(riff.formatBegin, format.data(), format.size()) != format.size())
        return nullptr;
    // The fmt chunk is padded to even length, while its declared size stays formatBytes.
    if (format.size() % 2)
        format.push_back(0);
    const uint64_t dataBytes = uint64_t(riff.dataEnd - riff.dataBegin);

    std::unique_ptr<WavSource> src(new WavSource);
    src->file_ = std::make_unique<CanonicalFile>();
    CanonicalFile& canonical = *src->file_;
    std::vector<unsigned char>& h = canonical.header;
    putTag(h, "RIFF");
    // Counts the form type, both chunk headers, the padded fmt body and the data: 16 fmt bytes and
    // 1000 data bytes give 1036.
    putLe32(h, 4 + 8 + format.size() + 8 + dataBytes);
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    putLe32(h, uint64_t(formatBytes));
    h.insert(h.end(), format.begin(), format.end());
    putTag(h, "data");
    putLe32(h, dataBytes);
    canonical.data = ByteRange{std::move(file), riff.dataBegin, riff.dataEnd};

    SF_VIRTUAL_IO io = canonicalIo();
    SF_INFO info{};
    // sf_ reads through canonical, which src owns in file_; the destructor body closes sf_ before
    // the members are destroyed.
    src->sf_ = sf_open_virtual(&io, SFM_READ, &info, &canonical);
    if (!src->sf_)
        return nullptr;
    const int type = info.format & SF_FORMAT_TYPEMASK;
    const int bits = sampleBits(info.format);
    // Returning here destroys src, which closes sf_.
    if ((type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX) || bits == 0 || info.channels < 1 ||
        info.channels > 2 || info.samplerate <= 0 || info.frames <= 0)
        return nullptr;

    TrackMeta& meta = src->meta_;
    meta.title = riff.title;
    meta.artist = riff.artist;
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
    // frames itself is allowed and means the end of the track.
    frame = std::clamp<int64_t>(frame, 0, meta_.frames);
    return sf_seek(sf_, sf_count_t(frame), SEEK_SET) >= 0;
}

} // namespace vbmp3
