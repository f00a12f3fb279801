// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The MP4 module: ALAC audio in MP4/M4A files through FFmpeg, which reads only the bytes the
// library hands it, with only the mov demuxer and the ALAC decoder. The library reads AAC itself.
#include "Limits.h"
#include "input/ChannelMix.h"
#include "input/Mp4Plugin.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// Audio frames before a seek target decoded and dropped: ALAC needs none, this is a margin.
constexpr int64_t kSeekPreroll = 2048;
// Packets in a row that give no sound end the stream: a damaged file must not keep the
// decoding thread reading for ever.
constexpr int kMaxFruitlessPackets = 4096;
// More channels than any real recording, and the bound of the mixing buffer.
constexpr int kMaxChannels = vbmp3::maxFileChannels;

using vbmp3::Speaker;

Speaker speakerOf(AVChannel channel) {
    switch (channel) {
    case AV_CHAN_FRONT_LEFT:
    case AV_CHAN_FRONT_LEFT_OF_CENTER:
        return Speaker::FrontLeft;
    case AV_CHAN_FRONT_RIGHT:
    case AV_CHAN_FRONT_RIGHT_OF_CENTER:
        return Speaker::FrontRight;
    case AV_CHAN_FRONT_CENTER:
        return Speaker::Center;
    case AV_CHAN_LOW_FREQUENCY:
    case AV_CHAN_LOW_FREQUENCY_2:
        return Speaker::Lfe;
    case AV_CHAN_BACK_LEFT:
        return Speaker::BackLeft;
    case AV_CHAN_BACK_RIGHT:
        return Speaker::BackRight;
    case AV_CHAN_SIDE_LEFT:
        return Speaker::SideLeft;
    case AV_CHAN_SIDE_RIGHT:
        return Speaker::SideRight;
    case AV_CHAN_BACK_CENTER:
        return Speaker::BackCenter;
    default:
        return Speaker::Unknown;
    }
}

std::vector<Speaker> speakersOf(const AVChannelLayout& layout) {
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        return vbmp3::wavSpeakerOrder(layout.nb_channels);
    std::vector<Speaker> speakers;
    for (int i = 0; i < layout.nb_channels; ++i)
        speakers.push_back(speakerOf(av_channel_layout_channel_from_index(&layout, unsigned(i))));
    return speakers;
}

// MP4 text is UTF-8: a long one is cut before a character, never inside one.
void copyText(const AVDictionary* metadata, const char* key, char (&out)[1024]) {
    const AVDictionaryEntry* e = av_dict_get(metadata, key, nullptr, 0);
    const std::string_view text = e && e->value ? e->value : "";
    size_t n = std::min(text.size(), sizeof out - 1);
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80)
            --n;
    }
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// iTunes' gapless note: " 00000000 PRIMING PADDING SAMPLES ..." in hexadecimal.
struct ItunesGapless {
    int64_t priming = 0;
    int64_t samples = 0;
};

// iTunes freeform atoms ("----:com.apple.iTunes:replaygain_track_gain") reach the metadata
// under their last name; the names are matched in any case.
void copyPlaybackTags(const AVDictionary* metadata, char (&out)[1024]) {
    std::string lines;
    for (const char* name :
         {"replaygain_track_gain", "replaygain_track_peak", "LOOPSTART", "LOOPLENGTH", "LOOPEND"}) {
        const AVDictionaryEntry* e = av_dict_get(metadata, name, nullptr, 0);
        if (!e || !e->value)
            continue;
        const std::string value(e->value, strnlen(e->value, 64));
        if (value.find('\n') != std::string::npos)
            continue;
        const std::string line = std::string(name) + "=" + value + "\n";
        if (lines.size() + line.size() < sizeof out)
            lines += line;
    }
    std::memcpy(out, lines.c_str(), lines.size() + 1);
}

std::optional<ItunesGapless> parseItunSmpb(const AVDictionary* metadata) {
    const AVDictionaryEntry* e = av_dict_get(metadata, "iTunSMPB", nullptr, 0);
    if (!e || !e->value)
        return std::nullopt;
    unsigned long long v[4] = {};
    if (std::sscanf(e->value, " %llx %llx %llx %llx", &v[0], &v[1], &v[2], &v[3]) != 4 ||
        v[3] == 0 || v[1] > 1u << 20 || v[2] > 1u << 20 || v[3] > (1ull << 50))
        return std::nullopt;
    return ItunesGapless{int64_t(v[1]), int64_t(v[3])};
}

int readPacket(void* opaque, uint8_t* buffer, int bytes) {
    const auto* reader = static_cast<const Vbmp3Mp4Reader*>(opaque);
    const size_t got = bytes > 0 ? reader->read(reader->opaque, buffer, size_t(bytes)) : 0;
    return got == 0 ? AVERROR_EOF : int(got);
}

class Decoder {
  public:
    explicit Decoder(const Vbmp3Mp4Reader& reader) : reader_(reader) {}
    ~Decoder() {
        swr_free(&swr_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
        if (io_)
            av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    bool open(Vbmp3Mp4Track& track);
    size_t read(float* out, size_t maxFrames);
    bool seek(int64_t frame);

  private:
    bool openDemuxer();
    bool openCodec();
    bool learnOutput();
    bool decodeMore();
    bool convert(const AVFrame& frame);

    Vbmp3Mp4Reader reader_;
    int64_t pos_ = 0; // in the reader, for FFmpeg's seeks relative to it
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    // A packet went in since the decoder was opened.
    bool codecUsed_ = false;
    SwrContext* swr_ = nullptr;
    int swrFormat_ = -1;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int stream_ = -1;
    AVRational timeBase_{1, 1};

    int rate_ = 0;
    int fileChannels_ = 0;
    std::optional<vbmp3::StereoDownmix> downmix_;
    int64_t length_ = 0;     // frames that play
    int64_t leadFrames_ = 0; // decoded frames dropped at the start, where FFmpeg keeps them
    int64_t pending_ = 0;    // frame index of pendingSamples_'s first frame
    std::vector<float> pendingSamples_;
    size_t pendingAt_ = 0; // frames of pendingSamples_ already given
    std::vector<float> converted_;
    int64_t nextFrame_ = 0; // where the next read starts
    bool ended_ = false;
};

bool Decoder::openDemuxer() {
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer)
        return false;
    // Both callbacks given here: without a reader, FFmpeg takes the buffer for the data.
    auto readBytes = [](void* opaque, uint8_t* buf, int bytes) {
        auto* self = static_cast<Decoder*>(opaque);
        const int got = readPacket(&self->reader_, buf, bytes);
        if (got > 0)
            self->pos_ += got;
        return got;
    };
    auto seekTo = [](void* opaque, int64_t offset, int whence) -> int64_t {
        auto* self = static_cast<Decoder*>(opaque);
        if (whence & AVSEEK_SIZE)
            return self->reader_.size;
        whence &= ~AVSEEK_FORCE;
        const int64_t base = whence == SEEK_CUR   ? self->pos_
                             : whence == SEEK_END ? self->reader_.size
                                                  : 0;
        const int64_t to = base + offset;
        if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || to < 0 ||
            !self->reader_.seek(self->reader_.opaque, to))
            return AVERROR(EINVAL);
        self->pos_ = to;
        return to;
    };
    io_ = avio_alloc_context(buffer, kIoBufferBytes, 0, this, readBytes, nullptr, seekTo);
    if (!io_) {
        av_free(buffer);
        return false;
    }
    io_->seekable = AVIO_SEEKABLE_NORMAL;

    format_ = avformat_alloc_context();
    if (!format_)
        return false;
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Nothing the file names is ever opened: no external data references, no other files.
    format_->io_open = [](AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
        return AVERROR(EPERM);
    };
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "codec_whitelist", "alac", 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    const AVInputFormat* mov = av_find_input_format("mov");
    const int opened = mov ? avformat_open_input(&format_, nullptr, mov, &options) : -1;
    av_dict_free(&options);
    if (opened < 0) {
        format_ = nullptr; // freed by avformat_open_input
        return false;
    }
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream_ < 0)
        return false;
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        format_->streams[i]->discard = int(i) == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    timeBase_ = format_->streams[stream_]->time_base;
    return timeBase_.num > 0 && timeBase_.den > 0;
}

bool Decoder::openCodec() {
    const AVCodecParameters* par = format_->streams[stream_]->codecpar;
    if (par->codec_id != AV_CODEC_ID_ALAC)
        return false;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return false;
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_ || avcodec_parameters_to_context(codec_, par) < 0)
        return false;
    codec_->pkt_timebase = timeBase_;
    codec_->thread_count = 1;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "codec_whitelist", "alac", 0);
    const int opened = avcodec_open2(codec_, codec, &options);
    av_dict_free(&options);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    return opened >= 0 && frame_ && packet_;
}

// The rate and channels come from the first decoded frame, not from what the file says.
bool Decoder::learnOutput() {
    while (rate_ == 0) {
        if (!decodeMore())
            return false;
    }
    return rate_ >= vbmp3::minSampleRate && rate_ <= vbmp3::maxSampleRate && fileChannels_ >= 1 &&
           fileChannels_ <= kMaxChannels;
}

bool Decoder::open(Vbmp3Mp4Track& track) {
    if (!openDemuxer() || !openCodec() || !learnOutput())
        return false;
    const AVStream* st = format_->streams[stream_];
    // The stream's duration is what its edit list keeps; iTunes files without one say their
    // encoder delay and padding in a note of their own.
    int64_t duration = st->duration;
    if (duration == AV_NOPTS_VALUE && format_->duration != AV_NOPTS_VALUE)
        duration = av_rescale_q(format_->duration, AV_TIME_BASE_Q, timeBase_);
    if (duration <= 0)
        return false;
    length_ = av_rescale_q(duration, timeBase_, AVRational{1, rate_});
    // Without an edit list the stream still holds the encoder's delay: then the note says
    // how much to drop and how much is sound.
    const auto gapless = parseItunSmpb(format_->metadata);
    if (gapless && length_ >= gapless->priming + gapless->samples) {
        leadFrames_ = gapless->priming;
        length_ = gapless->samples;
    }
    if (!seek(0))
        return false;

    track.rate = rate_;
    track.channels = std::min(fileChannels_, 2);
    track.frames = length_;
    // ALAC is as deep as what was recorded, which its decoder reads from its own configuration
    // (the container's sample entry often says 16).
    track.bitsPerSample = std::clamp(
        std::max(codec_->bits_per_raw_sample, st->codecpar->bits_per_raw_sample), 16, 32);
    const int64_t bitRate = format_->bit_rate > 0 ? format_->bit_rate : st->codecpar->bit_rate;
    track.bitrateKbps = int32_t(std::clamp<int64_t>((bitRate + 500) / 1000, 0, 1000000));
    copyText(format_->metadata, "title", track.title);
    copyText(format_->metadata, "artist", track.artist);
    copyPlaybackTags(format_->metadata, track.playbackTags);
    return length_ > 0;
}

bool Decoder::convert(const AVFrame& frame) {
    const int channels = frame.ch_layout.nb_channels;
    if (frame.sample_rate != rate_ || channels != fileChannels_)
        return false; // a change of format mid-stream: the stream ends there
    if (!swr_ || frame.format != swrFormat_) {
        swr_free(&swr_);
        swrFormat_ = frame.format;
        // Only read, whatever the declaration says.
        auto* layout = const_cast<AVChannelLayout*>(&frame.ch_layout);
        if (swr_alloc_set_opts2(&swr_, layout, AV_SAMPLE_FMT_FLT, rate_, layout,
                                AVSampleFormat(frame.format), rate_, 0, nullptr) < 0 ||
            swr_init(swr_) < 0)
            return false;
    }
    converted_.resize(size_t(frame.nb_samples) * size_t(channels));
    auto* out = reinterpret_cast<uint8_t*>(converted_.data());
    const int got = swr_convert(swr_, &out, frame.nb_samples,
                                const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (got < 0)
        return false;
    const size_t outChannels = size_t(std::min(channels, 2));
    pendingSamples_.resize(size_t(got) * outChannels);
    if (downmix_)
        downmix_->apply(converted_.data(), size_t(got), pendingSamples_.data());
    else
        std::copy_n(converted_.begin(), pendingSamples_.size(), pendingSamples_.begin());
    return true;
}

// Decodes the next frame into pendingSamples_; false at the end of the stream.
bool Decoder::decodeMore() {
    for (int fruitless = 0; fruitless < kMaxFruitlessPackets;) {
        const int r = avcodec_receive_frame(codec_, frame_);
        if (r == 0) {
            if (rate_ == 0) {
                rate_ = frame_->sample_rate;
                fileChannels_ = frame_->ch_layout.nb_channels;
                if (fileChannels_ > 2 && fileChannels_ <= kMaxChannels)
                    downmix_.emplace(speakersOf(frame_->ch_layout));
            }
            const int64_t pts = frame_->best_effort_timestamp != AV_NOPTS_VALUE
                                    ? frame_->best_effort_timestamp
                                    : frame_->pts;
            const int64_t start =
                pts == AV_NOPTS_VALUE
                    ? pending_ + int64_t(pendingSamples_.size() /
                                         size_t(std::max(1, std::min(fileChannels_, 2))))
                    : av_rescale_q(pts, timeBase_, AVRational{1, rate_});
            const bool ok = convert(*frame_);
            av_frame_unref(frame_);
            if (!ok)
                return false;
            pending_ = start - leadFrames_;
            pendingAt_ = 0;
            return true;
        }
        if (r == AVERROR_EOF)
            return false;
        if (r != AVERROR(EAGAIN))
            return false;
        const int read = av_read_frame(format_, packet_);
        if (read < 0) {
            if (avcodec_send_packet(codec_, nullptr) < 0)
                return false;
            continue;
        }
        if (packet_->stream_index == stream_) {
            // A packet the decoder cannot use is passed over, as players do.
            avcodec_send_packet(codec_, packet_);
            codecUsed_ = true;
            ++fruitless;
        }
        av_packet_unref(packet_);
    }
    return false;
}

size_t Decoder::read(float* out, size_t maxFrames) {
    const size_t channels = size_t(std::min(fileChannels_, 2));
    size_t done = 0;
    while (done < maxFrames && nextFrame_ < length_ && !ended_) {
        const int64_t pendingFrames = int64_t(pendingSamples_.size() / channels);
        const int64_t at = pending_ + int64_t(pendingAt_);
        if (pendingAt_ >= size_t(pendingFrames) || at > nextFrame_) {
            if (pendingAt_ < size_t(pendingFrames) && at > nextFrame_) {
                // A hole in the timestamps: silence keeps the clock right.
                const int64_t gap = std::min<int64_t>(at - nextFrame_, int64_t(maxFrames - done));
                std::fill_n(out + done * channels, size_t(gap) * channels, 0.0f);
                done += size_t(gap);
                nextFrame_ += gap;
                continue;
            }
            pendingSamples_.clear();
            pendingAt_ = 0;
            if (!decodeMore())
                ended_ = true;
            continue;
        }
        if (at < nextFrame_) { // before the target of a seek, or the encoder's delay
            pendingAt_ =
                size_t(std::min<int64_t>(pendingFrames, int64_t(pendingAt_) + nextFrame_ - at));
            continue;
        }
        const int64_t n = std::min(
            {pendingFrames - int64_t(pendingAt_), int64_t(maxFrames - done), length_ - nextFrame_});
        std::copy_n(pendingSamples_.begin() + std::ptrdiff_t(pendingAt_ * channels),
                    size_t(n) * channels, out + done * channels);
        pendingAt_ += size_t(n);
        done += size_t(n);
        nextFrame_ += n;
    }
    return done;
}

bool Decoder::seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, length_);
    const int64_t from = std::max<int64_t>(0, frame + leadFrames_ - kSeekPreroll);
    const int64_t ts = av_rescale_q(from, AVRational{1, rate_}, timeBase_);
    // Before the first packet when the target is near the start: its timestamp may be negative.
    const int64_t target = from == 0 ? INT64_MIN / 2 : ts;
    if (avformat_seek_file(format_, stream_, INT64_MIN, target, target, 0) < 0 &&
        av_seek_frame(format_, stream_, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    if (from == 0 && codecUsed_) {
        // A flushed decoder may not come back to the state of a fresh one: its first frames
        // would differ from a first play, and a looping track would not repeat itself exactly.
        avcodec_free_context(&codec_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        if (!openCodec())
            return false;
        codecUsed_ = false;
    } else {
        avcodec_flush_buffers(codec_);
    }
    pendingSamples_.clear();
    pendingAt_ = 0;
    pending_ = INT64_MIN / 4;
    ended_ = false;
    nextFrame_ = frame;
    return true;
}

} // namespace

struct Vbmp3Mp4Decoder {
    explicit Vbmp3Mp4Decoder(const Vbmp3Mp4Reader& reader) : decoder(reader) {}
    Decoder decoder;
};

namespace {

// Nothing thrown crosses back into the library.
Vbmp3Mp4Decoder* openDecoder(const Vbmp3Mp4Reader* reader, Vbmp3Mp4Track* track) noexcept {
    if (!reader || !track || !reader->read || !reader->seek || reader->size <= 0)
        return nullptr;
    av_log_set_level(AV_LOG_QUIET);
    try {
        auto d = std::make_unique<Vbmp3Mp4Decoder>(*reader);
        *track = {};
        return d->decoder.open(*track) ? d.release() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

size_t readDecoder(Vbmp3Mp4Decoder* d, float* out, size_t maxFrames) noexcept {
    try {
        return d && out ? d->decoder.read(out, maxFrames) : 0;
    } catch (...) {
        return 0;
    }
}

int seekDecoder(Vbmp3Mp4Decoder* d, int64_t frame) noexcept {
    try {
        return d && d->decoder.seek(frame) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void closeDecoder(Vbmp3Mp4Decoder* d) noexcept {
    delete d;
}

constexpr Vbmp3Mp4Module kModule{openDecoder, readDecoder, seekDecoder, closeDecoder};

} // namespace

extern "C" __attribute__((visibility("default"))) const Vbmp3Mp4Module* vbmp3_mp4_module(void) {
    return &kModule;
}

extern "C" __attribute__((visibility("default"))) int32_t vbmp3_mp4_interfaceVersion(void) {
    return VBMP3_MP4_INTERFACE_VERSION;
}
