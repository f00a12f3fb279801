/*
 * Drives an SDL audio device in pull mode. `prepare` sizes the ring buffer, scratch block and
 * recent-output window from the rate and channel count, and must come before `start`, which opens
 * the device and unpauses it at once. SDL then calls `feed` from its own thread; `fill` drains the
 * ring through the gains, pads silence when the ring runs dry, updates the heard clock and the
 * finished flag, and `remember` keeps the tail for the spectrum. `restartAt` resets the clock
 * while holding the device lock.
 */
#include "Output.h"

#include "Volume.h"

#include <algorithm>
#include <bit>

namespace vbmp3 {

// Frames still inside the device buffer are latency less the trailing silence. With consumed 10000
// and latency 1024, no silence gives 8976, 300 silent frames give 9276, and 1024 or more give
// 10000. The result never drops below 0.
int64_t heardFrames(int64_t consumed, int64_t silenceSinceData, int64_t latency) {
    return std::max<int64_t>(0, consumed - std::max<int64_t>(0, latency - silenceSinceData));
}

Output::Output() = default;

Output::~Output() {
    close();
}

bool Output::prepare(int32_t rate, int32_t channels) {
    close();
    // The rate is only checked for being positive here; any limits on it are enforced elsewhere.
    if (rate <= 0 || channels <= 0 || channels > 8)
        return false;
    rate_ = rate;
    channels_ = channels;
    // About 20 ms a callback keeps volume and spectrum changes well inside 50 ms.
    latency_ = static_cast<int32_t>(
        std::min<uint32_t>(std::bit_ceil(static_cast<uint32_t>(std::max(rate / 50, 64))), 8192));
    // The ring holds at least half a second, or four callbacks' worth if that is more. At 44100 Hz
    // stereo that is max(22050, 4096) × 2 = 44100 samples.
    ring_.reset(static_cast<size_t>(std::max(rate / 2, 4 * latency_)) * channels);
    scratch_.assign(static_cast<size_t>(latency_) * channels, 0.0f);
    recent_.assign(static_cast<size_t>(recentFrames) * channels, 0.0f);
    recentAt_ = 0;
    consumed_ = 0;
    // Starting at a full latency of silence makes the heard clock read 0 before any data is
    // played.
    silence_ = latency_;
    heard_.store(0);
    endOfStream_.store(false);
    finished_.store(false);
    return true;
}

bool Output::start() {
    if (channels_ == 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = rate_;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels_);
    want.samples = static_cast<Uint16>(latency_);
    want.callback = &Output::feed;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0)
        return false;
    // The callback has not run yet: a paused device plays silence without asking for data.
    latency_ = std::max<int32_t>(have.samples, 1);
    silence_ = latency_;
    // Unpaused at once with the buffer already full: silence played first would be heard
    // before the track, one device buffer late.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void Output::close() {
    if (device_ != 0)
        SDL_CloseAudioDevice(device_);
    device_ = 0;
    channels_ = 0;
    const std::lock_guard lock(recentMutex_);
    recent_.clear();
}

void Output::setPaused(bool paused) {
    paused_.store(paused, std::memory_order_release);
}

void Output::setGains(float left, float right) {
    gainLeft_.store(left, std::memory_order_relaxed);
    gainRight_.store(right, std::memory_order_relaxed);
}

void Output::endOfStream() {
    endOfStream_.store(true, std::memory_order_release);
}

// The device lock keeps the callback out while the ring, clock and flags are reset together.
void Output::restartAt(int64_t frame) {
    if (device_ != 0)
        SDL_LockAudioDevice(device_);
    ring_.clear();
    consumed_ = frame;
    silence_ = latency_;
    heard_.store(frame, std::memory_order_release);
    endOfStream_.store(false, std::memory_order_release);
    finished_.store(false, std::memory_order_release);
    if (device_ != 0)
        SDL_UnlockAudioDevice(device_);
}

void Output::copyRecent(float* dst) const {
    const std::lock_guard lock(recentMutex_);
    if (recent_.empty())
        return;
    // `recentAt_` is the next slot to be written, so it is also the oldest. Copying from there to
    // the end and then wrapping gives the frames oldest first.
    const size_t at = recentAt_ * static_cast<size_t>(channels_);
    std::copy(recent_.begin() + at, recent_.end(), dst);
    std::copy(recent_.begin(), recent_.begin() + at, dst + (recent_.size() - at));
}

void SDLCALL Output::feed(void* self, Uint8* stream, int len) {
    auto* output = static_cast<Output*>(self);
    // SDL passes a byte length; this code relies on the device using 16-bit samples and
    // `channels_` interleaved channels.
    const size_t frames = static_cast<size_t>(len) / sizeof(int16_t) / output->channels_;
    output->fill(reinterpret_cast<int16_t*>(stream), frames);
}

void Output::fill(int16_t* out, size_t frames) {
    const size_t channels = static_cast<size_t>(channels_);
    const bool paused = paused_.load(std::memory_order_acquire);
    const float left = gainLeft_.load(std::memory_order_relaxed);
    const float right = gainRight_.load(std::memory_order_relaxed);
    // A mono stream has no separate sides, so it takes the mean of the two gains.
    const float mono = (left + right) / 2;
    const size_t chunk = scratch_.size() / channels;

    size_t done = 0;
    while (done < frames) {
        const size_t want = std::min(chunk, frames - done);
        const size_t got = paused ? 0 : ring_.read(scratch_.data(), want * channels) / channels;
        int16_t* dst = out + done * channels;
        for (size_t f = 0; f < got; ++f) {
            for (size_t c = 0; c < channels; ++c) {
                const float gain = channels == 1 ? mono : (c % 2 == 0 ? left : right);
                dst[f * channels + c] = toPcm16(scratch_[f * channels + c], gain);
            }
        }
        std::fill(dst + got * channels, dst + want * channels, int16_t{0});
        consumed_ += static_cast<int64_t>(got);
        // After a partial read, silence is only the zero-filled tail of this block; after an empty
        // read it keeps growing. For example, want 1024 with got 1000 leaves a silence of 24.
        silence_ =
            got > 0 ? static_cast<int64_t>(want - got) : silence_ + static_cast<int64_t>(want);
        done += want;
    }
    heard_.store(vbmp3::heardFrames(consumed_, silence_, latency_), std::memory_order_release);

    // End of stream first: once it is seen, the buffer's fill is final.
    if (!paused && endOfStream_.load(std::memory_order_acquire) && ring_.readable() == 0 &&
        silence_ >= latency_)
        finished_.store(true, std::memory_order_release);

    remember(out, frames);
}

void Output::remember(const int16_t* out, size_t frames) {
    // `try_to_lock` means the callback never waits on `copyRecent`. A busy lock just drops this
    // block from the spectrum window.
    std::unique_lock lock(recentMutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    const size_t channels = static_cast<size_t>(channels_);
    // Only the last `recentFrames` frames of a long block are kept.
    const size_t keep = std::min<size_t>(frames, recentFrames);
    const int16_t* src = out + (frames - keep) * channels;
    for (size_t f = 0; f < keep; ++f) {
        for (size_t c = 0; c < channels; ++c)
            recent_[recentAt_ * channels + c] = src[f * channels + c] / 32768.0f;
        recentAt_ = (recentAt_ + 1) % recentFrames;
    }
}

} // namespace vbmp3
