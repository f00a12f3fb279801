// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "AacSource.h"

#include "ChannelMix.h"
#include "Limits.h"
#include "SampleRange.h"

#include <neaacdec.h>

#include <algorithm>
#include <optional>

namespace vbmp3 {

namespace {

// An access unit is at most 768 bytes a channel; a larger sample is damage and is cut here.
constexpr uint32_t kMaxPacketBytes = 64 * 1024;
// Zeros after each packet: the decoder's bit reader may look a word past the end.
constexpr size_t kPacketPadding = 64;
// Packets decoded before a seek's target: the first one after a fresh start only fills the
// decoder's overlap, SBR needs a few more to settle.
constexpr size_t kPreroll = 2;
constexpr size_t kSbrPreroll = 4;
// Packets tried at open for the first decoded sound.
constexpr size_t kProbePackets = 8;

Speaker speakerOf(unsigned char position) {
    switch (position) {
    case FRONT_CHANNEL_CENTER:
        return Speaker::Center;
    case FRONT_CHANNEL_LEFT:
        return Speaker::FrontLeft;
    case FRONT_CHANNEL_RIGHT:
        return Speaker::FrontRight;
    case SIDE_CHANNEL_LEFT:
        return Speaker::SideLeft;
    case SIDE_CHANNEL_RIGHT:
        return Speaker::SideRight;
    case BACK_CHANNEL_LEFT:
        return Speaker::BackLeft;
    case BACK_CHANNEL_RIGHT:
        return Speaker::BackRight;
    case BACK_CHANNEL_CENTER:
        return Speaker::BackCenter;
    case LFE_CHANNEL:
        return Speaker::Lfe;
    default:
        return Speaker::Unknown;
    }
}

struct Decoder {
    NeAACDecHandle handle = nullptr;
    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() { reset(); }
    void reset() {
        if (handle)
            NeAACDecClose(handle);
        handle = nullptr;
    }
};

class AacSource final : public Source {
  public:
    AacSource(std::shared_ptr<InputFile> file, Mp4Track track)
        : file_(std::move(file)), track_(std::move(track)) {}

    bool open();
    const TrackMeta& meta() const override { return meta_; }
    size_t read(float* out, size_t maxFrames) override;
    bool seek(int64_t frame) override;

  private:
    bool startDecoder();
    // Decodes the next packet into pending_; the slot it fills is silent when it gives nothing.
    void decodeNext();
    const float* decodePacket(size_t index, NeAACDecFrameInfo& info);
    bool probe(NeAACDecFrameInfo& info);

    std::shared_ptr<InputFile> file_;
    Mp4Track track_;
    TrackMeta meta_;
    Decoder decoder_;
    bool keepCoreRate_ = false; // an LC stream at a low rate plays at that rate
    int fileChannels_ = 0;
    int outChannels_ = 0;
    bool firstChannelOnly_ = false; // mono the decoder hands out twice
    std::optional<StereoDownmix> downmix_;
    int64_t frameLength_ = 0; // output frames of one packet
    int64_t priming_ = 0;
    size_t preroll_ = kPreroll;
    std::vector<uint8_t> packet_;
    std::vector<float> pending_; // one packet's frames, at pendingStart_ on the packets' clock
    int64_t pendingStart_ = -1;
    size_t nextPacket_ = 0;
    int64_t position_ = 0; // the next frame to hand out, on the packets' clock
};

bool AacSource::startDecoder() {
    decoder_.reset();
    decoder_.handle = NeAACDecOpen();
    if (!decoder_.handle)
        return false;
    NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(decoder_.handle);
    config->outputFormat = FAAD_FMT_FLOAT;
    config->downMatrix = 0;
    config->dontUpSampleImplicitSBR = keepCoreRate_ ? 1 : 0;
    NeAACDecSetConfiguration(decoder_.handle, config);
    unsigned long rate = 0;
    unsigned char channels = 0;
    return NeAACDecInit2(decoder_.handle, track_.decoderConfig.data(),
                         static_cast<unsigned long>(track_.decoderConfig.size()), &rate,
                         &channels) >= 0;
}

const float* AacSource::decodePacket(size_t index, NeAACDecFrameInfo& info) {
    const Mp4Sample& sample = track_.samples[index];
    const uint32_t size = std::min(sample.size, kMaxPacketBytes);
    packet_.assign(size + kPacketPadding, 0);
    const size_t got = file_->readAt(sample.offset, packet_.data(), size);
    info = {};
    if (got == 0)
        return nullptr;
    void* out =
        NeAACDecDecode(decoder_.handle, &info, packet_.data(), static_cast<unsigned long>(got));
    return info.error == 0 ? static_cast<const float*>(out) : nullptr;
}

// The first packets that give sound tell the rate, channels and frame length: HE-AAC may say
// only its core's rate in the file.
bool AacSource::probe(NeAACDecFrameInfo& info) {
    if (!startDecoder())
        return false;
    for (size_t i = 0; i < std::min(kProbePackets, track_.samples.size()); ++i) {
        if (decodePacket(i, info) && info.samples > 0 && info.channels > 0)
            return true;
    }
    return false;
}

bool AacSource::open() {
    if (track_.decoderConfig.empty() || track_.samples.empty())
        return false;
    NeAACDecFrameInfo info{};
    if (!probe(info))
        return false;
    if (info.sbr == NO_SBR_UPSAMPLED) {
        // No SBR after all: played at the rate it was coded at, as the file says.
        keepCoreRate_ = true;
        if (!probe(info))
            return false;
    }
    const int64_t rate = int64_t(info.samplerate);
    fileChannels_ = info.channels;
    if (rate < minSampleRate || rate > maxSampleRate || fileChannels_ < 1 ||
        fileChannels_ > maxFileChannels)
        return false;
    frameLength_ = int64_t(info.samples) / fileChannels_;
    if (frameLength_ <= 0)
        return false;
    if (info.sbr != NO_SBR)
        preroll_ = kSbrPreroll;

    // The decoder hands mono out as two equal channels in case parametric stereo turns up;
    // unless the file says it may, mono stays mono.
    const unsigned objectType = track_.decoderConfig[0] >> 3;
    mp4AudioSpecificConfig config{};
    const bool monoFile =
        NeAACDecAudioSpecificConfig(track_.decoderConfig.data(),
                                    static_cast<unsigned long>(track_.decoderConfig.size()),
                                    &config) == 0 &&
        config.channelsConfiguration == 1;
    firstChannelOnly_ = fileChannels_ == 2 && monoFile && objectType != 29 && !info.ps;
    outChannels_ = firstChannelOnly_ ? 1 : std::min(fileChannels_, 2);
    if (fileChannels_ > 2) {
        std::vector<Speaker> speakers;
        for (int i = 0; i < fileChannels_; ++i)
            speakers.push_back(speakerOf(info.channel_position[i]));
        downmix_.emplace(speakers);
    }

    // The packets' clock in output frames: the media's units scaled to the decoded rate.
    const auto toFrames = [&](int64_t units, uint32_t scale) {
        return scale ? int64_t((__int128(units) * rate + scale / 2) / scale) : 0;
    };
    const int64_t total = std::min(toFrames(track_.mediaDuration, track_.mediaTimescale),
                                   int64_t(track_.samples.size()) * frameLength_);
    int64_t length = total;
    if (track_.hasEdit && (track_.editStart > 0 || !track_.hasGaplessNote)) {
        priming_ = toFrames(track_.editStart, track_.mediaTimescale);
        length = total - priming_;
        // The edit's length is rounded to the movie's units; the media's is exact.
        const int64_t edit = toFrames(track_.editDuration, track_.movieTimescale);
        const int64_t tick = toFrames(1, track_.movieTimescale) + 1;
        if (track_.editDuration > 0 && track_.movieTimescale > 0 && std::abs(edit - length) > tick)
            length = edit;
    } else if (track_.hasGaplessNote) {
        priming_ = track_.notePriming;
        length = track_.noteFrames;
    }
    length = std::min(length, total - priming_);
    if (priming_ < 0 || length <= 0)
        return false;

    meta_.title = track_.tags.text.title;
    meta_.artist = track_.tags.text.artist;
    track_.tags.fillMeta(meta_);
    meta_.rate = int32_t(rate);
    meta_.channels = outChannels_;
    meta_.frames = length;
    meta_.bitsPerSample = 16;
    int64_t bytes = 0;
    for (const Mp4Sample& s : track_.samples)
        bytes += s.size;
    const int64_t bitrate = track_.bitrate > 0 ? int64_t(track_.bitrate)
                                               : bytes * 8 * rate / std::max<int64_t>(1, total);
    meta_.bitrateKbps = int32_t(std::clamp<int64_t>((bitrate + 500) / 1000, 1, 100000));
    return seek(0);
}

void AacSource::decodeNext() {
    const size_t index = nextPacket_++;
    pendingStart_ = int64_t(index) * frameLength_;
    pending_.assign(size_t(frameLength_) * size_t(outChannels_), 0.0f);
    NeAACDecFrameInfo info{};
    const float* decoded = decodePacket(index, info);
    if (!decoded || info.channels != fileChannels_ || info.samples == 0)
        return;
    const size_t frames =
        std::min<size_t>(info.samples / size_t(fileChannels_), size_t(frameLength_));
    if (downmix_) {
        downmix_->apply(decoded, frames, pending_.data());
    } else if (firstChannelOnly_) {
        for (size_t f = 0; f < frames; ++f)
            pending_[f] = decoded[2 * f];
    } else {
        std::copy_n(decoded, frames * size_t(outChannels_), pending_.begin());
    }
    limitSamples(pending_.data(), frames * size_t(outChannels_));
}

size_t AacSource::read(float* out, size_t maxFrames) {
    const int64_t end = priming_ + meta_.frames;
    const size_t channels = size_t(outChannels_);
    size_t done = 0;
    while (done < maxFrames && position_ < end) {
        if (pendingStart_ < 0 || position_ >= pendingStart_ + frameLength_ ||
            position_ < pendingStart_) {
            if (nextPacket_ >= track_.samples.size())
                break;
            decodeNext();
            continue;
        }
        const int64_t n = std::min(
            {pendingStart_ + frameLength_ - position_, int64_t(maxFrames - done), end - position_});
        std::copy_n(pending_.begin() + std::ptrdiff_t(size_t(position_ - pendingStart_) * channels),
                    size_t(n) * channels, out + done * channels);
        done += size_t(n);
        position_ += n;
    }
    return done;
}

// A fresh decoder every time: one that was flushed does not come back to a fresh one's state,
// and a track played again must sound the same.
bool AacSource::seek(int64_t frame) {
    const int64_t target = priming_ + std::clamp<int64_t>(frame, 0, meta_.frames);
    const size_t packet = size_t(target / frameLength_);
    if (!startDecoder())
        return false;
    nextPacket_ = packet > preroll_ ? packet - preroll_ : 0;
    pendingStart_ = -1;
    position_ = target;
    return true;
}

} // namespace

std::unique_ptr<Source> openAacSource(std::shared_ptr<InputFile> file, Mp4Track track) {
    auto source = std::make_unique<AacSource>(std::move(file), std::move(track));
    if (!source->open())
        return nullptr;
    return source;
}

} // namespace vbmp3
