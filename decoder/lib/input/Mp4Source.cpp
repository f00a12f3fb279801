// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Mp4Source.h"

#include "AacSource.h"
#include "CommentTags.h"
#include "ModuleLoader.h"
#include "Mp4Plugin.h"
#include "Mp4Reader.h"
#include "SampleRange.h"
#include "Text.h"

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <string_view>

namespace vbmp3 {

namespace {

// Loaded once and kept, and only for ALAC: FFmpeg's libraries are not made to be unloaded.
const Vbmp3Mp4Module* mp4Module() {
    // Stays null after a failed load; the once flag means the load is never retried.
    static const Vbmp3Mp4Module* module = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info self{};
        // Finds the shared object holding this code by a function's address and looks for the
        // module file beside it, or in the current directory when the path has no slash.
        if (!dladdr(reinterpret_cast<void*>(&openMp4Source), &self) || !self.dli_fname)
            return;
        std::string path = self.dli_fname;
        const size_t slash = path.rfind('/');
        path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" +
               VBMP3_MP4_MODULE_FILE;
        ModuleLoader loader({path}, RTLD_NOW);
        LoadedModule loaded = loader.load([](const LoadedModule& candidate) {
            // Only exactly VBMP3_MP4_INTERFACE_VERSION is accepted, and the entry function must be
            // exported; an empty string accepts the candidate.
            std::string refused = ModuleLoader::checkInterfaceVersion(
                candidate, VBMP3_MP4_INTERFACE_FUNCTION, VBMP3_MP4_INTERFACE_VERSION,
                VBMP3_MP4_INTERFACE_VERSION);
            Vbmp3Mp4ModuleEntry entry = nullptr;
            if (refused.empty() && !candidate.bind(VBMP3_MP4_MODULE_ENTRY, entry))
                refused = ModuleLoader::missingFunction(candidate, VBMP3_MP4_MODULE_ENTRY);
            return refused;
        });
        if (!loaded) {
            std::fprintf(stderr, "libvbmp3: MP4 files cannot be played: %s\n",
                         loader.error().c_str());
            return;
        }
        Vbmp3Mp4ModuleEntry entry = nullptr;
        loaded.bind(VBMP3_MP4_MODULE_ENTRY, entry);
        module = entry();
        // The module is never unloaded, so the returned pointer stays valid.
        loaded.keep();
    });
    return module;
}

class Mp4Source final : public Source {
  public:
    Mp4Source(const Vbmp3Mp4Module& module, std::shared_ptr<InputFile> file)
        : module_(module), bytes_{std::move(file), 0, 0} {
        bytes_.end = bytes_.file->size();
    }
    ~Mp4Source() override {
        if (decoder_)
            module_.close(decoder_);
    }

    // reader_ points at bytes_, so the source must stay where it is once opened; openMp4Source
    // keeps it behind a unique_ptr.
    bool open() {
        reader_.opaque = &bytes_;
        reader_.size = bytes_.size();
        reader_.read = [](void* opaque, uint8_t* buffer, size_t bytes) {
            return static_cast<ByteRange*>(opaque)->read(buffer, bytes);
        };
        reader_.seek = [](void* opaque, int64_t offset) {
            return int(static_cast<ByteRange*>(opaque)->seek(offset, SEEK_SET) >= 0);
        };
        Vbmp3Mp4Track track{};
        decoder_ = module_.open(&reader_, &track);
        // decoder_ stays set when the track is rejected here, and the destructor closes it.
        if (!decoder_ || track.channels < 1 || track.channels > 2 || track.frames <= 0)
            return false;
        // The module's fixed arrays are forced to end in a terminator before being read as
        // strings.
        track.title[sizeof track.title - 1] = '\0';
        track.artist[sizeof track.artist - 1] = '\0';
        track.playbackTags[sizeof track.playbackTags - 1] = '\0';
        // Never read as Latin-1: MP4 text is UTF-8 whatever its bytes.
        meta_.title = utf8TagText(track.title);
        meta_.artist = utf8TagText(track.artist);
        PlaybackTags playback;
        std::string_view lines(track.playbackTags);
        // The playback tags are lines split at '\n', each handed to addComment; a final newline
        // adds no empty line.
        while (!lines.empty()) {
            const size_t end = std::min(lines.find('\n'), lines.size());
            playback.addComment(lines.substr(0, end));
            lines.remove_prefix(std::min(end + 1, lines.size()));
        }
        playback.fillMeta(meta_);
        meta_.rate = track.rate;
        meta_.channels = track.channels;
        meta_.bitrateKbps = track.bitrateKbps;
        meta_.frames = track.frames;
        meta_.bitsPerSample = std::clamp(track.bitsPerSample, 16, 32);
        return true;
    }

    const TrackMeta& meta() const override { return meta_; }

    size_t read(float* out, size_t maxFrames) override {
        // The count is cut to maxFrames in case the module reports more, and only that many frames
        // are limited.
        const size_t frames = module_.read(decoder_, out, maxFrames);
        limitSamples(out, std::min(frames, maxFrames) * size_t(meta_.channels));
        return std::min(frames, maxFrames);
    }

    bool seek(int64_t frame) override {
        // The frame is clamped to [0, frames] before the module seeks.
        return module_.seek(decoder_, std::clamp<int64_t>(frame, 0, meta_.frames)) != 0;
    }

  private:
    const Vbmp3Mp4Module& module_;
    ByteRange bytes_;
    Vbmp3Mp4Reader reader_{};
    Vbmp3Mp4Decoder* decoder_ = nullptr;
    TrackMeta meta_;
};

} // namespace

// AAC goes to openAacSource with the parsed track; only ALAC loads the module, which reads the
// file itself through the reader.
std::unique_ptr<Source> openMp4Source(std::shared_ptr<InputFile> file) {
    if (!file)
        return nullptr;
    Mp4ReadResult mp4 = readMp4(*file);
    if (!mp4.track)
        return nullptr;
    if (mp4.track->codec == Mp4Codec::Aac)
        return openAacSource(std::move(file), std::move(*mp4.track));
    const Vbmp3Mp4Module* module = mp4Module();
    if (!module)
        return nullptr;
    auto source = std::make_unique<Mp4Source>(*module, std::move(file));
    if (!source->open())
        return nullptr;
    return source;
}

} // namespace vbmp3
