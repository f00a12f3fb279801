// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpusSource.h"

#include "CommentTags.h"
#include "OggPages.h"
#include "SampleRange.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <opusfile.h>

namespace vbmp3 {

namespace {

constexpr int32_t kOpusRate = 48000;
// One packet, the longest there is, is decoded at a time.
constexpr int kMaxPacketFrames = kMaxOpusPacketFrames;
// Decoded and dropped before a seek's target.
constexpr int64_t kSeekPreroll = 9600;
// Errors in a row (holes in the pages, packets that do not decode) before a read gives up.
constexpr int kMaxReadErrors = 64;
constexpr char kIdMark[] = "OpusHead";
// "OpusTags", no vendor, no comments.
constexpr uint8_t kEmptyTags[16] = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};

OpusFileCallbacks callbacks() {
    OpusFileCallbacks io{};
    io.read = [](void* h, unsigned char* ptr, int bytes) -> int {
        return bytes > 0 ? int(static_cast<EditedBytes*>(h)->read(ptr, size_t(bytes))) : 0;
    };
    io.seek = [](void* h, opus_int64 offset, int whence) -> int {
        return static_cast<EditedBytes*>(h)->seek(offset, whence) >= 0 ? 0 : -1;
    };
    io.tell = [](void* h) -> opus_int64 { return static_cast<EditedBytes*>(h)->tell(); };
    return io;
}

std::vector<Speaker> speakersOf(const OpusHead& head) {
    if (head.mapping_family == 1)
        return vorbisSpeakerOrder(head.channel_count);
    if (head.mapping_family == 0)
        return wavSpeakerOrder(head.channel_count);
    return std::vector<Speaker>(size_t(head.channel_count), Speaker::Unknown);
}

} // namespace

struct OpusSource::File {
    EditedBytes bytes;
    OggOpusFile* of = nullptr;

    ~File() {
        if (of)
            op_free(of);
    }
    bool open(std::shared_ptr<InputFile> file, int64_t end, std::vector<ByteEdit> edits) {
        bytes = EditedBytes{ByteRange{std::move(file), 0, end}, std::move(edits)};
        const OpusFileCallbacks io = callbacks();
        of = op_open_callbacks(&bytes, &io, nullptr, 0, nullptr);
        return of != nullptr;
    }
};

std::unique_ptr<Source> OpusSource::open(std::shared_ptr<InputFile> file) {
    if (!file || !oggStreamStart(*file, file->size(), kIdMark))
        return nullptr;
    std::unique_ptr<OpusSource> src(new OpusSource);
    src->file_ = std::make_unique<File>();
    File& f = *src->file_;
    // libopusfile refuses a stream for a comment header that does not parse, and a chain for a
    // link of another codec: play the Opus links, without their tags if need be.
    if (!openOggRepaired(*file, kIdMark, kEmptyTags, [&](int64_t end, std::vector<ByteEdit> edits) {
            return f.open(file, end, std::move(edits));
        }))
        return nullptr;
    OggOpusFile* of = f.of;
    const int links = op_link_count(of);
    for (int i = 0; i < links; ++i) {
        const OpusHead* head = op_head(of, i);
        if (!head || head->channel_count < 1)
            return nullptr;
        src->maxChannels_ = std::max(src->maxChannels_, head->channel_count);
        if (head->channel_count > 2)
            src->downmixes_.emplace(i, StereoDownmix(speakersOf(*head)));
    }
    ogg_int64_t frames = op_pcm_total(of, -1);
    if (frames <= 0)
        return nullptr;
    // A last page may claim far more than its packets can hold (a broken muxer, a bit flip):
    // then the end is found by decoding from the page before it.
    const OggTail tail = readOggTail(*file, f.bytes.data.end);
    if (!tail.believable(kMaxPacketFrames)) {
        const int64_t anchor = tail.anchor(kMaxPacketFrames);
        int64_t from =
            anchor < 0 ? 0 : std::clamp<int64_t>(frames - (tail.last - anchor), 0, frames);
        if (op_pcm_seek(of, from) != 0) {
            from = 0;
            if (op_pcm_seek(of, 0) != 0)
                return nullptr;
        }
        src->decoded_.resize(size_t(kMaxPacketFrames) * size_t(src->maxChannels_));
        int64_t counted = 0;
        for (int errors = 0; errors < kMaxReadErrors;) {
            const int got =
                op_read_float(of, src->decoded_.data(), int(src->decoded_.size()), nullptr);
            if (got == 0)
                break;
            if (got < 0)
                ++errors;
            else
                counted += got;
        }
        frames = from + counted;
        if (frames <= 0 || op_pcm_seek(of, 0) != 0)
            return nullptr;
    }

    TrackMeta& meta = src->meta_;
    PlaybackTags found;
    if (!f.bytes.edits.empty()) {
        readRefusedComments(*file, f.bytes.data.end, kIdMark, std::span(kEmptyTags).first(8),
                            found);
    } else if (const OpusTags* tags = op_tags(of, 0)) {
        addComments(*tags, found);
    }
    found.fillMeta(meta);
    meta.rate = kOpusRate;
    meta.channels = std::min(src->maxChannels_, 2);
    meta.frames = frames;
    const double seconds = double(frames) / kOpusRate;
    meta.bitrateKbps =
        int32_t(std::min(double(f.bytes.data.end) * 8.0 / seconds / 1000.0 + 0.5, 1e6));
    return src;
}

OpusSource::~OpusSource() = default;

void OpusSource::convert(const float* in, size_t frames, int channels, int link, float* out) {
    if (channels > 2) {
        const auto mix = downmixes_.find(link);
        if (mix != downmixes_.end() && int(mix->second.inputChannels()) == channels) {
            mix->second.apply(in, frames, out);
            return;
        }
        // Links are known from the open: a link not seen then is mixed to the centre.
        StereoDownmix(std::vector<Speaker>(size_t(channels), Speaker::Unknown))
            .apply(in, frames, out);
        return;
    }
    if (channels == meta_.channels) {
        std::copy_n(in, frames * size_t(channels), out);
    } else { // a mono link in a stereo track
        for (size_t i = 0; i < frames; ++i)
            out[2 * i] = out[2 * i + 1] = in[i];
    }
    limitSamples(out, frames * size_t(meta_.channels));
}

size_t OpusSource::read(float* out, size_t maxFrames) {
    const int64_t want = std::min<int64_t>(meta_.frames - pos_, int64_t(maxFrames));
    if (want <= 0)
        return 0;
    for (int errors = 0; pendingFrames_ == 0;) {
        if (errors == kMaxReadErrors)
            return 0;
        decoded_.resize(size_t(kMaxPacketFrames) * size_t(maxChannels_));
        int link = 0;
        const int got = op_read_float(file_->of, decoded_.data(), int(decoded_.size()), &link);
        if (got == 0)
            return 0;
        if (got < 0) {
            ++errors; // a hole or a packet that does not decode: decoding goes on after it
            continue;
        }
        const OpusHead* head = op_head(file_->of, link);
        pendingChannels_ = head ? head->channel_count : maxChannels_;
        pendingLink_ = link;
        pendingAt_ = 0;
        pendingFrames_ = size_t(got);
    }
    const size_t frames = std::min(pendingFrames_, size_t(want));
    convert(decoded_.data() + pendingAt_ * size_t(pendingChannels_), frames, pendingChannels_,
            pendingLink_, out);
    pendingAt_ += frames;
    pendingFrames_ -= frames;
    pos_ += int64_t(frames);
    return frames;
}

bool OpusSource::seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, meta_.frames);
    // The decoder's pre-roll after a seek leaves the first packets audibly off from what plays
    // straight through; decoding a little more before the target brings them within a hair.
    const int64_t from = std::max<int64_t>(0, frame - kSeekPreroll);
    pendingFrames_ = 0;
    if (op_pcm_seek(file_->of, from) != 0)
        return false;
    pos_ = from;
    std::vector<float> discard(size_t(kMaxPacketFrames) * 2);
    while (pos_ < frame) {
        if (read(discard.data(), size_t(std::min<int64_t>(frame - pos_, kMaxPacketFrames))) == 0)
            return false;
    }
    return true;
}

} // namespace vbmp3
