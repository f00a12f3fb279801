// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SdlOutput.h"

#include "SdlLibrary.h"

#include "Spectrum.h"
#include "Volume.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace vbmp3 {

SdlOutput::SdlOutput(RingBuffer& ring) : ring_(ring) {}

SdlOutput::~SdlOutput() {
    shutdown();
}

void SdlOutput::shutdown() {
    // Nobody else uses SDL: release all of it, hints too, before this library may be unloaded.
    if (sdl_ && sdl_->WasInit(SDL_INIT_EVERYTHING) == 0)
        sdl_->Quit();
}

// Loads the library only on the first call, and the hints are set only then. Returns false if SDL2
// cannot be loaded. Every later step only resizes and resets the shared state for the new stream.
bool SdlOutput::prepare(const StreamFormat& format, Deadline) {
    const int32_t rate = format.rate;
    const int32_t channels = format.channels;
    if (!sdl_) {
        sdl_ = sdlLibrary();
        if (!sdl_)
            return false;
        // Ctrl+C must still end the host program. The sound server's mixer lists the stream as
        // zemplay's music, unless the environment says otherwise (a hint set there wins).
        sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "zemplay");
        sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "Music");
    }
    // About 20 ms a callback keeps volume and spectrum changes well inside 50 ms; never more
    // than a quarter of the ring buffer, so a low rate's small buffer still fills it.
    const uint32_t quarterRing = static_cast<uint32_t>(
        std::max<size_t>(ring_.capacity() / static_cast<size_t>(channels) / 4, 16));
    // Aims at one fiftieth of a second, rounded up to a power of two, but never more than a power
    // of two that fits a quarter of the ring or maxLatencyFrames. At 44100 Hz, 882 rounds up to
    // 1024. At 8000 Hz, 160 rounds up to 256. A stereo ring of 4096 samples gives a quarter of 512
    // frames, which caps 1024 at 512.
    const int32_t latency = static_cast<int32_t>(
        std::min({std::bit_ceil(static_cast<uint32_t>(std::max(rate / 50, 64))),
                  std::bit_floor(quarterRing), static_cast<uint32_t>(maxLatencyFrames)}));
    // The callback reads every field below under this same mutex, so they change together.
    const std::lock_guard lock(callbackMutex_);
    rate_ = rate;
    channels_ = channels;
    latency_ = latency;
    scratch_.assign(static_cast<size_t>(latency) * static_cast<size_t>(channels), 0.0f);
    // Sized to the spectrum's transform, so copyHeard can hand over exactly the frames
    // Spectrum::compute reads.
    recentFrames_ = static_cast<size_t>(Spectrum::framesFor(rate));
    recent_.assign(recentFrames_ * static_cast<size_t>(channels), 0.0f);
    recentAt_ = 0;
    // silence_ counts padding written since the last real frame. Starting it at latency_ treats
    // the whole device buffer as padding, so nothing of the new stream counts as held.
    silence_ = latency;
    played_.store(0, std::memory_order_release);
    endOfStream_.store(false);
    finished_.store(false);
    return true;
}

// A failed first try is retried once, and only if SDL audio had been started. Quitting the
// subsystem makes startAudio initialise it anew. If InitSubSystem itself failed, there is no
// second try.
bool SdlOutput::open(Deadline) {
    bool opened = openDevice();
    if (!opened && audioStarted_) {
        sdl_->QuitSubSystem(SDL_INIT_AUDIO);
        audioStarted_ = false;
        opened = openDevice();
    }
    const std::lock_guard lock(callbackMutex_);
    // A successful open clears the message, so describe shows only the driver.
    error_ = opened ? std::string() : sdl_->GetError();
    return opened;
}

// active_ is set before unpausing, so the first callback already copies from the ring instead of
// writing silence.
void SdlOutput::attach() {
    {
        const std::lock_guard lock(callbackMutex_);
        active_ = true;
    }
    sdl_->PauseAudioDevice(device_, 0);
}

// The device keeps running. feed sees active_ false, writes silence and returns before
// publishPlayed, so played_ stops moving.
void SdlOutput::detach() {
    const std::lock_guard lock(callbackMutex_);
    active_ = false;
}

// device_ belongs to the device thread. liveDevice_ is the copy the callback reads, so both are
// cleared.
void SdlOutput::closeDevice() {
    if (device_ != 0)
        sdl_->CloseAudioDevice(device_);
    device_ = 0;
    liveDevice_.store(0, std::memory_order_release);
}

// False when no device is open; otherwise true only when SDL reports it stopped.
bool SdlOutput::lost() {
    return device_ != 0 && sdl_->GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
}

std::string SdlOutput::describe() {
    const std::string driver = "SDL driver " + driverName();
    const std::lock_guard lock(callbackMutex_);
    return error_.empty() ? driver : driver + ": " + error_;
}

// Nothing to release when the library was never loaded.
void SdlOutput::leaveThread() {
    if (!sdl_)
        return;
    if (audioStarted_)
        sdl_->QuitSubSystem(SDL_INIT_AUDIO);
    audioStarted_ = false;
    // SDL frees what it keeps per thread only for threads it made itself.
    sdl_->TLSCleanup();
}

void SdlOutput::setTitle(const std::string& title) {
    const std::lock_guard lock(callbackMutex_);
    title_ = title.empty() ? "zemplay" : title;
}

// Four device buffers; with a latency of 1024 frames, 4096 frames are wanted before playing.
int32_t SdlOutput::prefillFrames() const {
    const std::lock_guard lock(callbackMutex_);
    return 4 * latency_;
}

void SdlOutput::setPaused(bool paused) {
    paused_.store(paused, std::memory_order_release);
}

void SdlOutput::setGains(float left, float right) {
    gainLeft_.store(left, std::memory_order_relaxed);
    gainRight_.store(right, std::memory_order_relaxed);
}

void SdlOutput::endOfStream() {
    endOfStream_.store(true, std::memory_order_release);
}

// Under the mutex, so no callback reads the ring while it is cleared. played_ restarts at 0
// because it counts from the flush.
void SdlOutput::flush() {
    const std::lock_guard lock(callbackMutex_);
    ring_.clear();
    silence_ = latency_;
    played_.store(0, std::memory_order_release);
    endOfStream_.store(false, std::memory_order_release);
    finished_.store(false, std::memory_order_release);
}

// Taken under the mutex so the callback never reads while the ring is cut.
bool SdlOutput::cutAt(size_t position) {
    const std::lock_guard lock(callbackMutex_);
    return ring_.truncate(position);
}

Playout SdlOutput::playout() {
    return Playout{played_.load(std::memory_order_acquire), 0};
}

// Frames the device has played since the flush: those taken, less what its buffer still holds.
void SdlOutput::publishPlayed() {
    // readPosition counts samples, so dividing by channels gives frames; 2048 samples of stereo
    // are 1024 frames. The callers hold callbackMutex_.
    const int64_t taken = static_cast<int64_t>(ring_.readPosition()) / channels_;
    played_.store(heardFrames(taken, silence_, latency_), std::memory_order_release);
}

// Refused unless the caller asks for exactly recentFrames_ frames. recentAt_ is the slot of the
// oldest frame, so copying from it to the end and then from the start gives time order. With 4
// slots and recentAt_ 1, dst holds slots 1, 2, 3, 0.
bool SdlOutput::copyHeard(std::vector<float>& dst, int frames) {
    const std::lock_guard lock(callbackMutex_);
    if (!active_ || recent_.empty() || static_cast<size_t>(frames) != recentFrames_)
        return false;
    dst.resize(recent_.size());
    const size_t at = recentAt_ * static_cast<size_t>(channels_);
    std::copy(recent_.begin() + static_cast<ptrdiff_t>(at), recent_.end(), dst.begin());
    std::copy(recent_.begin(), recent_.begin() + static_cast<ptrdiff_t>(at),
              dst.begin() + static_cast<ptrdiff_t>(recent_.size() - at));
    return true;
}

// SDL calls this on its audio thread with len in bytes. With 16-bit stereo, 4096 bytes are 1024
// frames.
void SDLCALL SdlOutput::feed(void* self, Uint8* stream, int len) {
    auto* output = static_cast<SdlOutput*>(self);
    const std::lock_guard lock(output->callbackMutex_);
    // A detached device, or one SDL gave up on, hears silence and the clock stands still.
    if (!output->active_ || output->sdl_->GetAudioDeviceStatus(output->liveDevice_.load(
                                std::memory_order_acquire)) != SDL_AUDIO_PLAYING) {
        // Every byte is zeroed, which is silence for signed 16-bit samples.
        std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    const size_t frames =
        static_cast<size_t>(len) / sizeof(int16_t) / static_cast<size_t>(output->channels_);
    output->fill(reinterpret_cast<int16_t*>(stream), frames);
}

// Gains and the pause flag are read once per callback, so one buffer never changes gain half-way.
// The ring is read in chunks no larger than scratch_.
void SdlOutput::fill(int16_t* out, size_t frames) {
    const size_t channels = static_cast<size_t>(channels_);
    const bool paused = paused_.load(std::memory_order_acquire);
    const float left = gainLeft_.load(std::memory_order_relaxed);
    const float right = gainRight_.load(std::memory_order_relaxed);
    const float mono = monoGain(left, right);
    const size_t chunk = scratch_.size() / channels;

    size_t done = 0;
    while (done < frames) {
        const size_t want = std::min(chunk, frames - done);
        // While paused nothing is read, so got is 0 and the whole chunk is silence.
        const size_t got =
            paused ? 0 : ring_.readKeeping(scratch_.data(), want * channels) / channels;
        int16_t* dst = out + done * channels;
        if (channels == 1) {
            for (size_t f = 0; f < got; ++f)
                dst[f] = toPcm16(scratch_[f], mono);
        } else {
            for (size_t f = 0; f < got; ++f) {
                dst[2 * f] = toPcm16(scratch_[2 * f], left);
                dst[2 * f + 1] = toPcm16(scratch_[2 * f + 1], right);
            }
        }
        // An underrun pads the rest of the chunk with zeros.
        std::fill(dst + got * channels, dst + want * channels, int16_t{0});
        // A chunk with any real frames restarts the count at its own padding, and an empty chunk
        // adds all of it. With want 1024: got 1000 gives 24, then got 0 gives 1048.
        silence_ =
            got > 0 ? static_cast<int64_t>(want - got) : silence_ + static_cast<int64_t>(want);
        done += want;
    }
    // Ring data is released only up to what counts as played, not up to what was read.
    publishPlayed();
    // What the device still holds stays kept: a device found again after a loss plays it.
    ring_.release(static_cast<size_t>(played_.load(std::memory_order_relaxed)) * channels);
    // End of stream first: once it is seen, the buffer's fill is final.
    if (!paused && endOfStream_.load(std::memory_order_acquire) && ring_.readable() == 0 &&
        silence_ >= latency_)
        finished_.store(true, std::memory_order_release);

    // Keeps the samples as written, with gain and padding, so the spectrum shows what the device
    // is given.
    remember(out, frames);
}

// Only the last recentFrames_ frames of this callback are kept. With 1024 frames and 512 kept, the
// first 512 are skipped. Samples go back to floats by dividing by 32768.
void SdlOutput::remember(const int16_t* out, size_t frames) {
    const size_t channels = static_cast<size_t>(channels_);
    const size_t keep = std::min<size_t>(frames, recentFrames_);
    const int16_t* src = out + (frames - keep) * channels;
    for (size_t f = 0; f < keep; ++f) {
        for (size_t c = 0; c < channels; ++c)
            recent_[recentAt_ * channels + c] = src[f * channels + c] / 32768.0f;
        recentAt_ = (recentAt_ + 1) % recentFrames_;
    }
}

// Falls back to the SDL_AUDIODRIVER variable, then to "any", when no driver is running.
std::string SdlOutput::driverName() const {
    if (const char* current = sdl_->GetCurrentAudioDriver())
        return current;
    if (const char* asked = std::getenv("SDL_AUDIODRIVER"))
        return asked;
    return "any";
}

// After a failed InitSubSystem, the next call tries again.
bool SdlOutput::startAudio() {
    if (!audioStarted_)
        audioStarted_ = sdl_->InitSubSystem(SDL_INIT_AUDIO) == 0;
    return audioStarted_;
}

// The spec and the stream name hint are read under the mutex. The name hint is set just before
// opening, so the device takes the current title.
bool SdlOutput::openDevice() {
    if (!startAudio())
        return false;
    SDL_AudioSpec want{};
    {
        const std::lock_guard lock(callbackMutex_);
        want.freq = rate_;
        want.channels = static_cast<Uint8>(channels_);
        want.samples = static_cast<Uint16>(latency_);
        sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, title_.c_str());
    }
    want.format = AUDIO_S16SYS;
    want.callback = &SdlOutput::feed;
    want.userdata = this;
    SDL_AudioSpec have{};
    // A null name opens the default device. No changes are allowed, so SDL converts to the asked
    // spec, but the buffer size it reports in have.samples is used.
    const SDL_AudioDeviceID device = sdl_->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0)
        return false;
    device_ = device;
    {
        const std::lock_guard lock(callbackMutex_);
        // The device's buffer starts empty: whatever the last one held counts as heard.
        latency_ = std::max<int32_t>(have.samples, 1);
        silence_ = latency_;
        publishPlayed();
    }
    // Published last; the device stays paused until attach, so no callback runs before this.
    liveDevice_.store(device, std::memory_order_release);
    return true;
}

} // namespace vbmp3
