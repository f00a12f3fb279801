// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlacSource.h"

#include "CommentTags.h"
#include "FlacStream.h"

#include <FLAC/stream_decoder.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vbmp3 {

namespace {

// Metadata blocks walked before the audio; real files have a handful.
constexpr int kMaxBlocks = 1024;
// Comments past this are not read: title and artist come first, pictures have a block of their
// own.
constexpr uint32_t kMaxCommentBytes = 1024 * 1024;
// How much of the stream's end is searched for its last frame.
constexpr int64_t kMinTailBytes = 64 * 1024;
constexpr int64_t kMaxTailBytes = 1024 * 1024;

FLAC__StreamDecoder* decoderOf(void* decoder) {
    return static_cast<FLAC__StreamDecoder*>(decoder);
}

uint32_t be24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
}

struct StreamLayout {
    FlacStreamInfo info;
    std::array<uint8_t, kFlacStreamInfoBytes> streamInfo{};
    int64_t audioBegin = 0; // in the file
    PlaybackTags tags;
};

// The metadata blocks from `begin`: STREAMINFO first, as the format requires, the comments,
// and where the audio starts. A block that claims more than the file holds ends the walk there:
// libFLAC finds out what that costs.
std::optional<StreamLayout> readLayout(const InputFile& file, int64_t begin) {
    uint8_t head[8 + kFlacStreamInfoBytes];
    if (file.readAt(begin, head, sizeof head) != sizeof head || std::memcmp(head, "fLaC", 4) != 0 ||
        (head[4] & 0x7f) != 0 || be24(head + 5) < kFlacStreamInfoBytes)
        return std::nullopt;
    StreamLayout layout;
    std::copy_n(head + 8, kFlacStreamInfoBytes, layout.streamInfo.begin());
    const auto info = parseFlacStreamInfo(layout.streamInfo);
    if (!info)
        return std::nullopt;
    layout.info = *info;

    int64_t at = begin + 4;
    bool last = false;
    bool commentsRead = false;
    for (int i = 0; i < kMaxBlocks && !last; ++i) {
        uint8_t block[4];
        if (file.readAt(at, block, 4) != 4)
            break;
        last = block[0] & 0x80;
        const uint32_t bytes = be24(block + 1);
        if ((block[0] & 0x7f) == 4 && !commentsRead) {
            commentsRead = true;
            std::vector<uint8_t> comments(std::min(bytes, kMaxCommentBytes));
            comments.resize(file.readAt(at + 4, comments.data(), comments.size()));
            readCommentBlock(comments, layout.tags);
        }
        at += 4 + int64_t(bytes);
    }
    layout.audioBegin = std::min(at, file.size());
    return layout;
}

// Samples in a block of a fixed-size stream: its frames carry their number, not their first
// sample.
int nominalBlockSize(const InputFile& file, const StreamLayout& layout) {
    const FlacStreamInfo& info = layout.info;
    if (info.minBlock == info.maxBlock)
        return info.maxBlock;
    uint8_t frame[16];
    const size_t got = file.readAt(layout.audioBegin, frame, sizeof frame);
    const auto first = parseFlacFrameHeader({frame, got}, info, info.maxBlock);
    return first ? first->blockSize : info.maxBlock;
}

// Where the stream's last whole frame ends, from its last bytes alone.
std::optional<int64_t> foundLength(const InputFile& file, const StreamLayout& layout) {
    const FlacStreamInfo& info = layout.info;
    const int64_t biggestFrame =
        info.maxFrameBytes > 0
            ? info.maxFrameBytes
            : int64_t(info.maxBlock) * info.channels * info.bitsPerSample / 8 + 64;
    // Taggers append an ID3v1 tag to any file.
    int64_t end = file.size();
    uint8_t id3v1[3];
    if (end - layout.audioBegin >= 128 && file.readAt(end - 128, id3v1, 3) == 3 &&
        std::memcmp(id3v1, "TAG", 3) == 0)
        end -= 128;
    const int64_t tailBytes = std::min(std::clamp(3 * biggestFrame, kMinTailBytes, kMaxTailBytes),
                                       end - layout.audioBegin);
    if (tailBytes <= 0)
        return std::nullopt;
    std::vector<uint8_t> tail(size_t(tailBytes), 0);
    tail.resize(file.readAt(end - tailBytes, tail.data(), tail.size()));
    return flacLastFrameEnd(tail, info, nominalBlockSize(file, layout));
}

} // namespace

struct FlacSource::Callbacks {
    static FlacSource& self(void* data) { return *static_cast<FlacSource*>(data); }

    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                              size_t* bytes, void* data) {
        FlacSource& s = self(data);
        const int64_t at = s.bytes_.pos;
        *bytes = *bytes > 0 ? s.bytes_.read(buffer, *bytes) : 0;
        // libFLAC sees the length that was found, wherever the read starts.
        const int64_t from = std::max(at, s.streamInfoAt_);
        const int64_t to = std::min<int64_t>(at + int64_t(*bytes),
                                             s.streamInfoAt_ + int64_t(s.streamInfo_.size()));
        for (int64_t i = from; i < to; ++i)
            buffer[i - at] = s.streamInfo_[size_t(i - s.streamInfoAt_)];
        return *bytes > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                          : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    static FLAC__StreamDecoderSeekStatus seek(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                              void* data) {
        return offset <= uint64_t(INT64_MAX) &&
                       self(data).bytes_.seek(int64_t(offset), SEEK_SET) >= 0
                   ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                   : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }
    static FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                              void* data) {
        *offset = uint64_t(self(data).bytes_.pos);
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus length(const FLAC__StreamDecoder*, FLAC__uint64* bytes,
                                                  void* data) {
        *bytes = uint64_t(self(data).bytes_.size());
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool eof(const FLAC__StreamDecoder*, void* data) {
        const ByteRange& bytes = self(data).bytes_;
        return bytes.pos >= bytes.size();
    }
    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* data) {
        FlacSource& s = self(data);
        // A frame of another channel count or sample size is not part of this stream.
        if (int(frame->header.channels) != s.fileChannels_ || frame->header.bits_per_sample < 4 ||
            frame->header.bits_per_sample > 32)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        s.takeFrame(buffer, frame->header.blocksize, int(frame->header.bits_per_sample));
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    // Lost sync, a bad header or CRC: libFLAC goes on with the next frame it finds.
    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}
};

std::unique_ptr<Source> FlacSource::open(std::shared_ptr<InputFile> file, int64_t begin,
                                         const TagText& outside) {
    if (!file || begin < 0 || begin >= file->size())
        return nullptr;
    auto layout = readLayout(*file, begin);
    if (!layout)
        return nullptr;
    const FlacStreamInfo& info = layout->info;

    std::unique_ptr<FlacSource> src(new FlacSource);
    src->streamInfo_ = layout->streamInfo;
    src->streamInfoAt_ = 8;
    src->fileChannels_ = info.channels;
    if (info.channels > 2)
        src->downmix_.emplace(wavSpeakerOrder(info.channels));
    const int64_t found = foundLength(*file, *layout).value_or(info.totalFrames);
    setFlacTotalFrames(src->streamInfo_, found);

    const int64_t size = file->size();
    src->bytes_ = ByteRange{std::move(file), begin, size};
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (!decoder)
        return nullptr;
    src->decoder_ = decoder;
    // Tags are read above, bounded: a broken comment block costs them, never the sound.
    FLAC__stream_decoder_set_md5_checking(decoder, false);
    FLAC__stream_decoder_set_metadata_ignore_all(decoder);
    if (FLAC__stream_decoder_init_stream(decoder, Callbacks::read, Callbacks::seek, Callbacks::tell,
                                         Callbacks::length, Callbacks::eof, Callbacks::write,
                                         nullptr, Callbacks::error,
                                         src.get()) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(decoder))
        return nullptr;

    int64_t frames = found;
    if (frames == 0) {
        // No length said and none found at the end: the frames are counted, once.
        while (FLAC__stream_decoder_get_state(decoder) < FLAC__STREAM_DECODER_END_OF_STREAM &&
               FLAC__stream_decoder_skip_single_frame(decoder) &&
               FLAC__stream_decoder_get_state(decoder) < FLAC__STREAM_DECODER_END_OF_STREAM)
            frames += FLAC__stream_decoder_get_blocksize(decoder);
        setFlacTotalFrames(src->streamInfo_, frames);
        if (frames == 0 || !src->restart())
            return nullptr;
    }

    TrackMeta& meta = src->meta_;
    layout->tags.fillMeta(meta);
    TagText own{meta.title, meta.artist};
    own.fillFrom(outside);
    meta.title = own.title;
    meta.artist = own.artist;
    meta.rate = info.rate;
    meta.channels = std::min(info.channels, 2);
    meta.frames = frames;
    meta.bitsPerSample = info.bitsPerSample;
    const double seconds = double(frames) / info.rate;
    const double audioBytes = double(src->bytes_.end - layout->audioBegin);
    meta.bitrateKbps = int32_t(std::clamp(audioBytes * 8.0 / seconds / 1000.0 + 0.5, 1.0, 1e6));
    return src;
}

FlacSource::~FlacSource() {
    if (decoder_)
        FLAC__stream_decoder_delete(decoderOf(decoder_));
}

// One call into libFLAC may hand over several frames: after lost sync it fills the gap up to the
// next frame it finds with silent ones, which keeps every later sample at its place. Each is
// added to what is pending.
void FlacSource::takeFrame(const int32_t* const channels[], size_t frames, int bitsPerSample) {
    const float scale = std::ldexp(1.0f, 1 - bitsPerSample);
    const auto fileChannels = size_t(fileChannels_);
    const size_t outAt = pending_.size();
    std::vector<float>& interleaved = downmix_ ? unmixed_ : pending_;
    const size_t inAt = downmix_ ? 0 : outAt;
    interleaved.resize(inAt + frames * fileChannels);
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < fileChannels; ++c)
            interleaved[inAt + i * fileChannels + c] =
                std::clamp(float(channels[c][i]) * scale, -1.0f, 1.0f);
    if (downmix_) {
        pending_.resize(outAt + frames * 2);
        downmix_->apply(unmixed_.data(), frames, pending_.data() + outAt);
    }
}

bool FlacSource::decodeMore() {
    pending_.clear();
    pendingAt_ = 0;
    FLAC__StreamDecoder* decoder = decoderOf(decoder_);
    while (!failed_ && pending_.empty()) {
        if (FLAC__stream_decoder_get_state(decoder) >= FLAC__STREAM_DECODER_END_OF_STREAM ||
            !FLAC__stream_decoder_process_single(decoder))
            failed_ = true;
    }
    return !pending_.empty();
}

bool FlacSource::restart() {
    FLAC__StreamDecoder* decoder = decoderOf(decoder_);
    pending_.clear();
    pendingAt_ = 0;
    pos_ = 0;
    failed_ = !FLAC__stream_decoder_reset(decoder) ||
              !FLAC__stream_decoder_process_until_end_of_metadata(decoder);
    return !failed_;
}

size_t FlacSource::read(float* out, size_t maxFrames) {
    if (pos_ >= meta_.frames)
        return 0;
    if (pendingAt_ >= pending_.size() && !decodeMore())
        return 0;
    const auto channels = size_t(meta_.channels);
    const size_t frames = std::min(
        {maxFrames, (pending_.size() - pendingAt_) / channels, size_t(meta_.frames - pos_)});
    std::copy_n(pending_.begin() + std::ptrdiff_t(pendingAt_), frames * channels, out);
    pendingAt_ += frames * channels;
    pos_ += int64_t(frames);
    return frames;
}

bool FlacSource::seek(int64_t frame) {
    frame = std::clamp<int64_t>(frame, 0, meta_.frames);
    pending_.clear();
    pendingAt_ = 0;
    failed_ = false;
    // libFLAC refuses a seek to the very end; nothing is read from there.
    if (frame == meta_.frames) {
        pos_ = frame;
        return true;
    }
    FLAC__StreamDecoder* decoder = decoderOf(decoder_);
    if (FLAC__stream_decoder_get_state(decoder) > FLAC__STREAM_DECODER_END_OF_STREAM &&
        !FLAC__stream_decoder_flush(decoder))
        restart();
    if (FLAC__stream_decoder_seek_absolute(decoder, uint64_t(frame))) {
        pos_ = frame;
        return true;
    }
    // After a failed seek libFLAC decodes nothing until it is flushed or reset: it starts over.
    restart();
    return false;
}

} // namespace vbmp3
