// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "VorbisSource.h"

#include "CommentTags.h"
#include "OggPages.h"
#include "SampleRange.h"
#include "Text.h"

#include <algorithm>
#include <cstdio>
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
    int link = -1; // the logical stream being played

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
    // Chained streams of another format are not played: the first one is.
    bool sameFormat = true;
    for (int i = 1; i < ov_streams(&f.vf); ++i) {
        const vorbis_info* next = ov_info(&f.vf, i);
        sameFormat =
            sameFormat && next && next->channels == info->channels && next->rate == info->rate;
    }
    ogg_int64_t frames = ov_pcm_total(&f.vf, sameFormat ? -1 : 0);
    if (frames <= 0)
        return nullptr;
    // A last page may claim far more than its packets can hold (a broken muxer, a bit flip):
    // then the end is found by decoding from a page before it that can be trusted.
    if (const OggTail tail = readOggTail(*file, f.bytes.data.end);
        sameFormat && !tail.believable(kMaxPacketFrames)) {
        const int64_t anchor = tail.anchor(kMaxPacketFrames);
        int64_t from =
            anchor < 0 ? 0 : std::clamp<int64_t>(frames - (tail.last - anchor), 0, frames);
        if (ov_pcm_seek(&f.vf, from) != 0) {
            from = 0;
            if (ov_pcm_seek(&f.vf, 0) != 0)
                return nullptr;
        }
        int64_t counted = 0;
        for (int errors = 0; errors < kMaxReadErrors;) {
            float** pcm = nullptr;
            const long got = ov_read_float(&f.vf, &pcm, kReadFrames, nullptr);
            if (got == 0)
                break;
            if (got < 0)
                ++errors;
            else
                counted += got;
        }
        frames = from + counted;
        if (frames <= 0 || ov_pcm_seek(&f.vf, 0) != 0)
            return nullptr;
    }

    src->fileChannels_ = info->channels;
    if (info->channels > 2)
        src->downmix_.emplace(vorbisSpeakerOrder(info->channels));
    TrackMeta& meta = src->meta_;
    PlaybackTags found;
    if (!f.bytes.edits.empty()) {
        readRefusedComments(*file, f.bytes.data.end, kIdMark, std::span(kEmptyComment).first(7),
                            found);
    } else if (vorbis_comment* tags = ov_comment(&f.vf, 0)) {
        addComments(*tags, found);
    }
    found.fillMeta(meta);
    meta.rate = int32_t(info->rate);
    meta.channels = std::min(info->channels, 2);
    meta.frames = frames;
    const double seconds = double(frames) / double(info->rate);
    meta.bitrateKbps =
        int32_t(std::min(double(f.bytes.data.end) * 8.0 / seconds / 1000.0 + 0.5, 1e6));
    return src;
}

VorbisSource::~VorbisSource() = default;

size_t VorbisSource::read(float* out, size_t maxFrames) {
    const int want = int(std::clamp<int64_t>(meta_.frames - pos_, 0,
                                             std::min<int64_t>(int64_t(maxFrames), kReadFrames)));
    for (int tries = 0; want > 0 && tries < 64; ++tries) {
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float(&file_->vf, &pcm, want, &link);
        if (got == OV_HOLE)
            continue; // a gap in the pages: decoding goes on after it
        if (got <= 0)
            return 0;
        if (file_->link < 0)
            file_->link = link;
        const vorbis_info* info = ov_info(&file_->vf, link);
        if (!info || info->channels != fileChannels_)
            return 0;
        const auto frames = size_t(got);
        const auto channels = size_t(fileChannels_);
        float* interleaved = out;
        if (downmix_) {
            unmixed_.resize(frames * channels);
            interleaved = unmixed_.data();
        }
        for (size_t i = 0; i < frames; ++i)
            for (size_t c = 0; c < channels; ++c)
                interleaved[i * channels + c] = pcm[c][i];
        limitSamples(interleaved, frames * channels);
        if (downmix_)
            downmix_->apply(unmixed_.data(), frames, out);
        pos_ += int64_t(frames);
        return frames;
    }
    return 0;
}

bool VorbisSource::seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, meta_.frames);
    if (ov_pcm_seek(&file_->vf, frame) != 0)
        return false;
    pos_ = frame;
    return true;
}

} // namespace vbmp3
