// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "VorbisSource.h"

#include "CommentTags.h"
#include "FormatConverter.h"
#include "OggPages.h"
#include "SampleRange.h"
#include "Text.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vorbis/vorbisfile.h>

namespace vbmp3 {

namespace {
// Frames decoded at a time: bounds the mixing buffer whatever the channel count.
constexpr int kReadFrames = 1024;
// The most one packet decodes to: half the largest block.
constexpr int64_t kMaxPacketFrames = 4096;
// Holes and errors in a row before a read gives up.
constexpr int kMaxReadErrors = 64;
constexpr std::string_view kIdMark{"\x01vorbis", 7};
// A comment header with no vendor and no comments, its framing bit set.
constexpr uint8_t kEmptyComment[16] = {3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};

ov_callbacks callbacks() {
    ov_callbacks io{};
    io.read_func = [](void* ptr, size_t size, size_t count, void* h) -> size_t {
        const size_t bytes = size * count;
        return size ? static_cast<EditedBytes*>(h)->read(ptr, bytes) / size : 0;
    };
    io.seek_func = [](void* h, ogg_int64_t offset, int whence) -> int {
        return static_cast<EditedBytes*>(h)->seek(offset, whence) >= 0 ? 0 : -1;
    };
    io.tell_func = [](void* h) -> long { return long(static_cast<EditedBytes*>(h)->tell()); };
    return io;
}

} // namespace

struct VorbisSource::File {
    EditedBytes bytes;
    OggVorbis_File vf{};
    bool open = false;

    ~File() { close(); }
    void close() {
        // Cleared whether it opened or not: a stream that fails after its first header leaves
        // that header allocated.
        if (open)
            ov_clear(&vf);
        open = false;
    }
    bool openRange(std::shared_ptr<InputFile> file, int64_t end, std::vector<ByteEdit> edits) {
        close();
        bytes = EditedBytes{ByteRange{std::move(file), 0, end}, std::move(edits)};
        vf = {};
        open = true;
        return ov_open_callbacks(&bytes, &vf, nullptr, 0, callbacks()) == 0;
    }
};

std::unique_ptr<Source> VorbisSource::open(std::shared_ptr<InputFile> file) {
    if (!file || !oggStreamStart(*file, file->size(), kIdMark))
        return nullptr;
    std::unique_ptr<VorbisSource> src(new VorbisSource);
    src->file_ = std::make_unique<File>();
    File& f = *src->file_;
    // libvorbisfile refuses a stream for a comment header that does not parse, and a chain for
    // a later link of another codec: play the Vorbis links, without their tags if need be.
    if (!openOggRepaired(*file, kIdMark, kEmptyComment,
                         [&](int64_t end, std::vector<ByteEdit> edits) {
                             return f.openRange(file, end, std::move(edits));
                         }))
        return nullptr;

    const vorbis_info* info = ov_info(&f.vf, 0);
    if (!info || info->channels < 1 || info->rate <= 0 || info->rate > INT32_MAX)
        return nullptr;
    // Links of another format are converted to the first link's, as a queue's join would be.
    const auto rate = int32_t(info->rate);
    bool sameFormat = true;
    int64_t inStart = 0;
    int64_t outStart = 0;
    for (int i = 0; i < ov_streams(&f.vf); ++i) {
        const vorbis_info* link = ov_info(&f.vf, i);
        const int64_t frames = std::max<int64_t>(ov_pcm_total(&f.vf, i), 0);
        if (!link || link->channels < 1 || link->rate <= 0 || link->rate > INT32_MAX)
            break; // a link that does not decode ends the track
        sameFormat = sameFormat && link->channels == info->channels && link->rate == info->rate;
        const int64_t out = FormatConverter::convertedFrames(frames, int(link->rate), rate);
        src->links_.push_back({inStart, frames, outStart, out});
        inStart += frames;
        outStart += out;
    }
    int64_t frames = outStart;
    if (frames <= 0)
        return nullptr;
    // A last link whose last page lies is found out by decoding it: in a chain of one format.
    if (sameFormat) {
        frames = checkedOggLength(
            *file, f.bytes.data.end, frames, kMaxPacketFrames,
            [&](int64_t to) { return ov_pcm_seek(&f.vf, to) == 0; },
            [&]() -> int64_t {
                float** pcm = nullptr;
                return ov_read_float(&f.vf, &pcm, kReadFrames, nullptr);
            });
        if (frames <= 0)
            return nullptr;
        Link& last = src->links_.back();
        last.inFrames = last.outFrames = std::max<int64_t>(frames - last.outStart, 0);
    }
    src->converter_ = std::make_unique<FormatConverter>(rate, std::min(info->channels, 2));
    // libvorbisfile's first read of a chain, just opened, starts at its second link.
    if (src->links_.size() > 1 && ov_pcm_seek(&f.vf, 0) != 0)
        return nullptr;

    TrackMeta& meta = src->meta_;
    readOggTags(*file, f.bytes, !f.bytes.edits.empty(), kIdMark, std::span(kEmptyComment).first(7),
                [&](PlaybackTags& tags) {
                    if (vorbis_comment* own = ov_comment(&f.vf, 0))
                        addComments(*own, tags);
                })
        .fillMeta(meta);
    meta.rate = rate;
    meta.channels = std::min(info->channels, 2);
    meta.frames = frames;
    meta.bitrateKbps = oggBitrateKbps(f.bytes.data.end, frames, rate);
    return src;
}

VorbisSource::~VorbisSource() = default;

size_t VorbisSource::read(float* out, size_t maxFrames) {
    const auto channels = size_t(meta_.channels);
    for (int tries = 0; pendingAt_ >= pending_.size() && tries < kMaxReadErrors; ++tries) {
        pending_.clear();
        pendingAt_ = 0;
        if (!decodeMore())
            break;
    }
    // After a seek into a converted link: what lies before the target.
    const size_t skip = std::min<size_t>(skipFrames_, (pending_.size() - pendingAt_) / channels);
    pendingAt_ += skip * channels;
    skipFrames_ -= skip;
    const size_t frames = std::min({maxFrames, (pending_.size() - pendingAt_) / channels,
                                    size_t(std::max<int64_t>(meta_.frames - pos_, 0))});
    std::copy_n(pending_.begin() + std::ptrdiff_t(pendingAt_), frames * channels, out);
    pendingAt_ += frames * channels;
    pos_ += int64_t(frames);
    return frames;
}

bool VorbisSource::decodeMore() {
    float** pcm = nullptr;
    int link = 0;
    const long got = ov_read_float(&file_->vf, &pcm, kReadFrames, &link);
    if (got == OV_HOLE)
        return true; // a gap in the pages: decoding goes on after it
    if (got <= 0 || link >= int(links_.size())) {
        if (link_ >= 0)
            converter_->finish(pending_);
        link_ = -1;
        return false;
    }
    if (link != link_) {
        if (link_ >= 0)
            converter_->finish(pending_);
        startLink(link, 0);
    }
    const vorbis_info* info = ov_info(&file_->vf, link);
    const auto frames = size_t(got);
    const auto channels = size_t(info->channels);
    decoded_.resize(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels; ++c)
            decoded_[i * channels + c] = pcm[c][i];
    limitSamples(decoded_.data(), decoded_.size());
    converter_->convert(decoded_.data(), frames, pending_);
    return true;
}

void VorbisSource::startLink(int link, int64_t skipped) {
    const vorbis_info* info = ov_info(&file_->vf, link);
    converter_->begin(int(info->rate), vorbisSpeakerOrder(info->channels), skipped);
    link_ = link;
}

bool VorbisSource::seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, meta_.frames);
    pending_.clear();
    pendingAt_ = 0;
    skipFrames_ = 0;
    const auto in = std::find_if(links_.rbegin(), links_.rend(),
                                 [&](const Link& l) { return l.outStart <= frame; });
    if (in == links_.rend())
        return false;
    const auto link = int(links_.rend() - in) - 1;
    const vorbis_info* info = ov_info(&file_->vf, link);
    const int64_t into = frame - in->outStart;
    // Converting starts afresh at a frame of the link that falls on a frame of the track (a
    // multiple of their rates' common step), at or before the target; the rest is skipped as
    // it is converted.
    const int64_t common = std::gcd(int64_t(info->rate), int64_t(meta_.rate));
    const int64_t stepIn = info->rate / common;
    const int64_t stepOut = meta_.rate / common;
    const int64_t steps = into / stepOut;
    if (ov_pcm_seek(&file_->vf, in->inStart + steps * stepIn) != 0) {
        link_ = -1;
        return false;
    }
    startLink(link, steps * stepIn);
    skipFrames_ = size_t(into - steps * stepOut);
    pos_ = frame;
    return true;
}

} // namespace vbmp3
