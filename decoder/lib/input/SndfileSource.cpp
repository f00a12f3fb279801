// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SndfileSource.h"

#include "SampleRange.h"
#include "Sniff.h"
#include "Text.h"

#include <algorithm>
#include <cstring>
#include <sndfile.h>

namespace vbmp3 {

namespace {

// Samples decoded at a time when channels are mixed down: bounds the buffer whatever the
// channel count.
constexpr size_t kMixFrames = 1024;

SndfileBytes& bytesOf(void* handle) {
    return *static_cast<SndfileBytes*>(handle);
}

SF_VIRTUAL_IO virtualIo() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* h) -> sf_count_t { return bytesOf(h).size(); };
    io.seek = [](sf_count_t offset, int whence, void* h) -> sf_count_t {
        return bytesOf(h).seek(offset, whence);
    };
    io.read = [](void* buffer, sf_count_t bytes, void* h) -> sf_count_t {
        return bytes > 0 ? sf_count_t(bytesOf(h).read(buffer, size_t(bytes))) : 0;
    };
    io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [](void* h) -> sf_count_t { return bytesOf(h).pos; };
    return io;
}

bool containerMatches(int format, SndfileKind kind) {
    const int type = format & SF_FORMAT_TYPEMASK;
    switch (kind) {
    case SndfileKind::Wav:
        return type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64;
    case SndfileKind::Aiff:
        return type == SF_FORMAT_AIFF;
    }
    return false;
}

// Bits per sample as stored for the uncompressed codecs, -1 for the compressed ones played;
// 0 for any other (libsndfile knows more codecs than are worth offering).
int storedBits(int format) {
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
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
        return -1;
    default:
        return 0;
    }
}

Speaker speakerOf(int position) {
    switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        return Speaker::FrontLeft;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        return Speaker::FrontRight;
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER:
        return Speaker::Center;
    case SF_CHANNEL_MAP_LFE:
        return Speaker::Lfe;
    case SF_CHANNEL_MAP_REAR_LEFT:
        return Speaker::BackLeft;
    case SF_CHANNEL_MAP_REAR_RIGHT:
        return Speaker::BackRight;
    case SF_CHANNEL_MAP_SIDE_LEFT:
        return Speaker::SideLeft;
    case SF_CHANNEL_MAP_SIDE_RIGHT:
        return Speaker::SideRight;
    case SF_CHANNEL_MAP_REAR_CENTER:
        return Speaker::BackCenter;
    default:
        return Speaker::Unknown;
    }
}

// The file's own channel map where it has one, else the usual order of its kind.
std::vector<Speaker> speakersOf(SNDFILE* sf, int channels) {
    std::vector<int> map(size_t(channels), 0);
    if (sf_command(sf, SFC_GET_CHANNEL_MAP_INFO, map.data(), int(map.size() * sizeof(int))) ==
        SF_TRUE) {
        std::vector<Speaker> speakers;
        for (const int position : map)
            speakers.push_back(speakerOf(position));
        return speakers;
    }
    return wavSpeakerOrder(channels);
}

// Whether the bytes start as `kind` does. libsndfile finds the container by itself, so nothing
// else may reach it.
bool startsAs(SndfileBytes& bytes, SndfileKind kind) {
    uint8_t head[12] = {};
    bytes.seek(0, SEEK_SET);
    const size_t got = bytes.read(head, sizeof head);
    bytes.seek(0, SEEK_SET);
    const std::span<const uint8_t> bytesRead(head, got);
    switch (kind) {
    case SndfileKind::Wav:
        // Only what our own RIFF walk hands over, with a header of its own making.
        return got >= 4 && (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0);
    case SndfileKind::Aiff:
        return startsAsAiff(bytesRead);
    }
    return false;
}

std::string stringOf(SNDFILE* sf, int which) {
    const char* s = sf_get_string(sf, which);
    return s ? tagTextToUtf8(s) : std::string();
}

} // namespace

size_t SndfileBytes::read(void* buffer, size_t bytes) {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    if (pos < int64_t(header.size())) {
        done = std::min(bytes, header.size() - size_t(pos));
        std::copy_n(header.begin() + std::ptrdiff_t(pos), done, out);
    }
    if (done < bytes) {
        const int64_t at = pos + int64_t(done) - int64_t(header.size());
        if (data.pos != at)
            data.seek(at, SEEK_SET);
        done += data.read(out + done, bytes - done);
    }
    pos += int64_t(done);
    return done;
}

int64_t SndfileBytes::seek(int64_t offset, int whence) {
    const int64_t to = seekTarget(pos, size(), offset, whence);
    if (to >= 0)
        pos = to;
    return to;
}

std::unique_ptr<Source> SndfileSource::open(std::unique_ptr<SndfileBytes> bytes, SndfileKind kind,
                                            const TagText& tags, int64_t codedFrames) {
    if (!bytes || !startsAs(*bytes, kind))
        return nullptr;
    std::unique_ptr<SndfileSource> src(new SndfileSource);
    src->bytes_ = std::move(bytes);
    SF_VIRTUAL_IO io = virtualIo();
    SF_INFO info{};
    src->sf_ = sf_open_virtual(&io, SFM_READ, &info, src->bytes_.get());
    if (!src->sf_)
        return nullptr;
    const int bits = storedBits(info.format);
    if (!containerMatches(info.format, kind) || bits == 0 || info.channels < 1 ||
        info.samplerate <= 0 || info.frames <= 0 || info.frames == SF_COUNT_MAX)
        return nullptr;
    src->fileChannels_ = info.channels;
    if (info.channels > 2)
        src->downmix_.emplace(speakersOf(src->sf_, info.channels));

    TrackMeta& meta = src->meta_;
    meta.title = stringOf(src->sf_, SF_STR_TITLE);
    meta.artist = stringOf(src->sf_, SF_STR_ARTIST);
    TagText own{meta.title, meta.artist};
    own.fillFrom(tags);
    meta.title = own.title;
    meta.artist = own.artist;
    meta.rate = info.samplerate;
    meta.channels = std::min(info.channels, 2);
    meta.frames = info.frames;
    meta.bitsPerSample = std::max(bits, 16);
    if (bits < 0 && codedFrames > 0 && codedFrames < info.frames)
        meta.frames = codedFrames;
    if (bits > 0) {
        // The nominal data rate of the samples, as stored.
        meta.bitrateKbps = int32_t(
            std::min<int64_t>(int64_t(info.samplerate) * info.channels * bits / 1000, INT32_MAX));
    } else {
        // Compressed: the average over the whole file.
        const double seconds = double(info.frames) / info.samplerate;
        const double kbps = double(src->bytes_->data.size()) * 8.0 / seconds / 1000.0;
        meta.bitrateKbps = int32_t(std::min(kbps + 0.5, 1e6));
    }
    return src;
}

SndfileSource::~SndfileSource() {
    if (sf_)
        sf_close(sf_);
}

size_t SndfileSource::read(float* out, size_t maxFrames) {
    if (!sf_)
        return 0;
    maxFrames = size_t(std::clamp<int64_t>(meta_.frames - pos_, 0, int64_t(maxFrames)));
    if (maxFrames == 0)
        return 0;
    sf_count_t got = 0;
    if (downmix_) {
        maxFrames = std::min(maxFrames, kMixFrames);
        unmixed_.resize(maxFrames * size_t(fileChannels_));
        got = sf_readf_float(sf_, unmixed_.data(), sf_count_t(maxFrames));
        if (got > 0) {
            limitSamples(unmixed_.data(), size_t(got) * size_t(fileChannels_));
            downmix_->apply(unmixed_.data(), size_t(got), out);
        }
    } else {
        got = sf_readf_float(sf_, out, sf_count_t(maxFrames));
        // Float files may hold samples beyond full scale.
        if (got > 0)
            limitSamples(out, size_t(got) * size_t(meta_.channels));
    }
    if (got <= 0)
        return 0;
    pos_ += got;
    return size_t(got);
}

bool SndfileSource::seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, meta_.frames);
    // libsndfile refuses a seek to the very end of some kinds; nothing is read from there.
    if (frame == meta_.frames) {
        pos_ = frame;
        return true;
    }
    if (sf_seek(sf_, sf_count_t(frame), SEEK_SET) >= 0) {
        pos_ = frame;
        return true;
    }
    // libsndfile cannot seek in some codecs (GSM 6.10 in WAV): they are decoded up to the
    // target, from the start when it lies behind.
    if (frame < pos_ && !reopen())
        return false;
    std::vector<float> discard(kMixFrames * size_t(meta_.channels));
    while (pos_ < frame) {
        const size_t got =
            read(discard.data(), size_t(std::min<int64_t>(frame - pos_, kMixFrames)));
        if (got == 0)
            return false;
    }
    return true;
}

bool SndfileSource::reopen() {
    sf_close(sf_);
    bytes_->seek(0, SEEK_SET);
    SF_VIRTUAL_IO io = virtualIo();
    SF_INFO info{};
    sf_ = sf_open_virtual(&io, SFM_READ, &info, bytes_.get());
    pos_ = 0;
    return sf_ != nullptr;
}

} // namespace vbmp3
