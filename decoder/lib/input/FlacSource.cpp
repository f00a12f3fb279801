// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlacSource.h"
#include "ByteOrder.h"

#include "CommentTags.h"
#include "FlacStream.h"
#include "StreamTags.h"

#include <FLAC/stream_decoder.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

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

struct StreamLayout {
    FlacStreamInfo info;
    std::array<uint8_t, kFlacStreamInfoBytes> streamInfo{};
    int64_t audioBegin = 0;          // in the file
    std::vector<int64_t> seekTables; // where their block headers lie, from the stream's start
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
        if ((block[0] & 0x7f) == 3)
            layout.seekTables.push_back(at - begin);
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

// The bytes the frame at the start of `frame` takes when libFLAC decodes it whole, alone, as a
// stream of its own behind the stream's STREAMINFO. Only the decoder knows where a frame ends: a
// checksum that happens to match inside a frame cut short, or in what follows the last one,
// would count a frame that never plays.
std::optional<size_t> wholeFrameBytes(std::span<const uint8_t> streamInfo,
                                      std::span<const uint8_t> frame) {
    struct Alone {
        std::vector<uint8_t> bytes;
        size_t pos = 0;
        int frames = 0;
        bool damaged = false;
    } alone;
    alone.bytes = {'f', 'L', 'a', 'C', 0x80, 0, 0, uint8_t(kFlacStreamInfoBytes)};
    const size_t headerBytes = alone.bytes.size() + kFlacStreamInfoBytes;
    alone.bytes.insert(alone.bytes.end(), streamInfo.begin(), streamInfo.end());
    setFlacTotalFrames(std::span(alone.bytes).subspan(8), 0);
    alone.bytes.insert(alone.bytes.end(), frame.begin(), frame.end());

    const auto read = [](const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                         void* data) {
        Alone& a = *static_cast<Alone*>(data);
        *bytes = std::min(*bytes, a.bytes.size() - a.pos);
        std::copy_n(a.bytes.begin() + std::ptrdiff_t(a.pos), *bytes, buffer);
        a.pos += *bytes;
        return *bytes > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
                          : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    };
    const auto tell = [](const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data) {
        *offset = static_cast<Alone*>(data)->pos;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    };
    const auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame*,
                          const FLAC__int32* const[], void* data) {
        ++static_cast<Alone*>(data)->frames;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
        static_cast<Alone*>(data)->damaged = true;
    };
    const std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> decoder(
        FLAC__stream_decoder_new(), FLAC__stream_decoder_delete);
    FLAC__uint64 end = 0;
    if (!decoder ||
        FLAC__stream_decoder_init_stream(decoder.get(), read, nullptr, tell, nullptr, nullptr,
                                         write, nullptr, error,
                                         &alone) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()) ||
        !FLAC__stream_decoder_process_single(decoder.get()) || alone.frames != 1 || alone.damaged ||
        !FLAC__stream_decoder_get_decode_position(decoder.get(), &end) || end <= headerBytes ||
        end > alone.bytes.size())
        return std::nullopt;
    return size_t(end - headerBytes);
}

// Where the stream's last whole frame ends, in samples and in the file, from its last bytes
// alone: tags and whatever else follows it are not part of it.
std::optional<std::pair<int64_t, int64_t>> foundEnd(const InputFile& file,
                                                    const StreamLayout& layout) {
    const FlacStreamInfo& info = layout.info;
    const int64_t biggestFrame =
        info.maxFrameBytes > 0
            ? info.maxFrameBytes
            : int64_t(info.maxBlock) * info.channels * info.bitsPerSample / 8 + 64;
    const int64_t end = trailingTagsStart(file, layout.audioBegin, file.size());
    const int64_t tailBytes = std::min(std::clamp(3 * biggestFrame, kMinTailBytes, kMaxTailBytes),
                                       end - layout.audioBegin);
    if (tailBytes <= 0)
        return std::nullopt;
    std::vector<uint8_t> tail(size_t(tailBytes), 0);
    const int64_t tailAt = end - tailBytes;
    tail.resize(file.readAt(tailAt, tail.data(), tail.size()));
    const auto found = flacStreamEnd(
        tail, info, nominalBlockSize(file, layout), tailAt == layout.audioBegin,
        [&](std::span<const uint8_t> frame) { return wholeFrameBytes(layout.streamInfo, frame); });
    if (!found)
        return std::nullopt;
    return std::pair{found->frames, tailAt + int64_t(found->bytes)};
}

} // namespace

struct FlacSource::Callbacks {
    static FlacSource& self(void* data) { return *static_cast<FlacSource*>(data); }

    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                              size_t* bytes, void* data) {
        *bytes = *bytes > 0 ? self(data).bytes_.read(buffer, *bytes) : 0;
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
        *offset = uint64_t(self(data).bytes_.tell());
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus length(const FLAC__StreamDecoder*, FLAC__uint64* bytes,
                                                  void* data) {
        *bytes = uint64_t(self(data).bytes_.data.size());
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool eof(const FLAC__StreamDecoder*, void* data) {
        const ByteRange& bytes = self(data).bytes_.data;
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

Opened FlacSource::open(std::shared_ptr<InputFile> file, int64_t begin, const TagText& outside) {
    if (!file || begin < 0 || begin >= file->size())
        return nullptr;
    auto layout = readLayout(*file, begin);
    if (!layout)
        return Opened::refused("damaged FLAC header");
    const FlacStreamInfo& info = layout->info;

    std::unique_ptr<FlacSource> src(new FlacSource);
    src->streamInfo_ = layout->streamInfo;
    src->seekTables_ = layout->seekTables;
    src->fileChannels_ = info.channels;
    if (info.channels > 2)
        src->downmix_.emplace(wavSpeakerOrder(info.channels));
    const auto found = foundEnd(*file, *layout);
    setFlacTotalFrames(src->streamInfo_, found ? found->first : info.totalFrames);

    const int64_t end = found ? found->second : file->size();
    src->bytes_.data = ByteRange{std::move(file), begin, end};
    src->presentEdits();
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
        return Opened::refused("damaged FLAC header");

    int64_t frames = found ? found->first : info.totalFrames;
    if (frames == 0) {
        // No length said and none found at the end: the frames are counted, once.
        while (FLAC__stream_decoder_get_state(decoder) < FLAC__STREAM_DECODER_END_OF_STREAM &&
               FLAC__stream_decoder_skip_single_frame(decoder) &&
               FLAC__stream_decoder_get_state(decoder) < FLAC__STREAM_DECODER_END_OF_STREAM)
            frames += FLAC__stream_decoder_get_blocksize(decoder);
        setFlacTotalFrames(src->streamInfo_, frames);
        src->presentEdits();
        if (!src->restart())
            return nullptr;
    } else if (!found) {
        // Nothing at the end shows a frame: a file that opens must have one to play.
        if (!src->decodeMore() || !src->restart())
            frames = 0;
    }
    if (frames == 0)
        return Opened::refused("FLAC file without audio");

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
    const double audioBytes = double(src->bytes_.data.end - layout->audioBegin);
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
    // The start needs no seek: a new pass lands there whatever the seek table says.
    if (frame == 0)
        return restart();
    FLAC__StreamDecoder* decoder = decoderOf(decoder_);
    if (FLAC__stream_decoder_get_state(decoder) > FLAC__STREAM_DECODER_END_OF_STREAM &&
        !FLAC__stream_decoder_flush(decoder))
        restart();
    if (FLAC__stream_decoder_seek_absolute(decoder, uint64_t(frame))) {
        pos_ = frame;
        return true;
    }
    // After a failed seek libFLAC decodes nothing until it is flushed or reset: it starts over,
    // and searches the frames from then on if a seek table may have misled it.
    if (!seekTables_.empty() && !seekTablesHidden_) {
        seekTablesHidden_ = true;
        presentEdits();
        if (restart() && FLAC__stream_decoder_seek_absolute(decoder, uint64_t(frame))) {
            pos_ = frame;
            return true;
        }
    }
    restart();
    return false;
}

void FlacSource::presentEdits() {
    bytes_.edits = {ByteEdit{8, {streamInfo_.begin(), streamInfo_.end()}}};
    if (!seekTablesHidden_)
        return;
    for (const int64_t at : seekTables_) {
        uint8_t type = 0;
        if (bytes_.data.file->readAt(bytes_.data.begin + at, &type, 1) == 1)
            bytes_.edits.push_back(ByteEdit{at, {uint8_t((type & 0x80) | 1)}}); // padding
    }
}

} // namespace vbmp3
