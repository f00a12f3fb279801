// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Output.h"

#include <algorithm>
#include <cstdlib>

namespace vbmp3 {

Output::Output() : sdl_(ring_), pulse_(ring_), backend_(&sdl_), recovery_(rules_) {}

Output::~Output() {
    shutdown();
}

void Output::shutdown() {
    close();
    if (deviceThread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        deviceThread_.join();
    }
    sdl_.shutdown();
    pulse_.shutdown();
}

void Output::setReleaseDelay(std::chrono::milliseconds delay) {
    rules_.setReleaseDelay(delay);
}

void Output::setRecoveryLimit(std::chrono::milliseconds limit) {
    rules_.setRecoveryLimit(limit);
}

void Output::connectAhead() {
    if (!std::getenv("SDL_AUDIODRIVER"))
        pulse_.connectAhead();
}

bool Output::prepare(int32_t rate, int32_t channels, int bitsPerSample) {
    close();
    channels_ = 0;
    if (rate <= 0 || channels <= 0)
        return false;
    deadline_ = Clock::now() + openLimit;
    rate_ = rate;
    channels_ = channels;
    failed_.store(false, std::memory_order_release);
    {
        const std::lock_guard lock(clockMutex_);
        clock_.restart(0);
        clockHeld_ = false;
    }
    if (!deviceThread_.joinable()) {
        quit_ = false;
        deviceThread_ = std::thread(&Output::deviceLoop, this);
    }
    OutputBackend* backend = pickBackend(bitsPerSample > 16);
    if (!backend)
        return false;
    backend->setGains(gainLeft_, gainRight_);
    backend->setTitle(title_);
    return true;
}

// A driver asked for by name is SDL's; a server that refuses at once leaves SDL its own choice,
// but one that does not answer in time is not waited for twice. The server applies the volume
// itself, so samples are kept as they will be sent: a 16-bit source as 16-bit samples, in half
// the memory, a deeper one as floats; our own gain goes on before the rounding to 16 bits.
OutputBackend* Output::pickBackend(bool deepSource) {
    const size_t frames = static_cast<size_t>(int64_t{rate_} * ringSpan.count() / 1000);
    const size_t samples = std::min(frames * static_cast<size_t>(channels_), maxRingSamples);
    const StreamFormat toServer{rate_, channels_, deepSource};
    const bool toPulse = !std::getenv("SDL_AUDIODRIVER") && pulse_.prepare(toServer, deadline_);
    OutputBackend* backend = toPulse ? static_cast<OutputBackend*>(&pulse_) : &sdl_;
    {
        // The device thread may still be letting the last stream's device go.
        const std::lock_guard lock(mutex_);
        ring_.reset(samples, toPulse && !deepSource ? RingBuffer::Storage::Pcm16
                                                    : RingBuffer::Storage::Float);
        backend_ = backend;
    }
    if (!toPulse && (Clock::now() >= deadline_ ||
                     !sdl_.prepare(StreamFormat{rate_, channels_, true}, deadline_)))
        return nullptr;
    return backend;
}

bool Output::start() {
    std::unique_lock lock(mutex_);
    if (channels_ == 0 || !deviceThread_.joinable())
        return false;
    ++stream_;
    wanted_ = true;
    opening_ = Opening::Pending;
    wake_.notify_all();
    if (!wake_.wait_until(lock, deadline_, [this] { return opening_ != Opening::Pending; })) {
        // Left to the device thread, which closes the device if it ever opens.
        OutputRules::reportNoDevice(backend_->describe() + " did not open a device in time");
        ++stream_;
        wanted_ = false;
        opening_ = Opening::Failed;
        return false;
    }
    if (opening_ != Opening::Opened)
        return false;
    // Attached here, so the caller goes on to feed the buffer as soon as the device takes from
    // it: a decoder that started late would leave a gap after what was put in first.
    backend_->attach();
    return true;
}

void Output::close() {
    {
        const std::lock_guard lock(mutex_);
        ++stream_;
        wanted_ = false;
        opening_ = Opening::None;
        backend_->detach();
    }
    wake_.notify_all();
}

size_t Output::prefillFrames() const {
    if (channels_ == 0)
        return 0;
    return std::min(ring_.capacity() / static_cast<size_t>(channels_) / 2,
                    static_cast<size_t>(backend_->prefillFrames()));
}

size_t Output::writeFrames() const {
    if (channels_ == 0)
        return 0;
    return std::clamp<size_t>(ring_.capacity() / static_cast<size_t>(channels_) / 4, 1, 1024);
}

void Output::setPaused(bool paused) {
    {
        const std::lock_guard lock(mutex_);
        paused_ = paused;
        pausedAt_ = Clock::now();
    }
    backend_->setPaused(paused);
    wake_.notify_all();
}

void Output::setGains(float left, float right) {
    gainLeft_ = left;
    gainRight_ = right;
    backend_->setGains(left, right);
}

void Output::setTitle(const std::string& title) {
    title_ = title;
    backend_->setTitle(title);
}

void Output::endOfStream() {
    backend_->endOfStream();
}

void Output::restartAt(int64_t frame) {
    const std::lock_guard lock(clockMutex_);
    backend_->flush();
    clock_.restart(frame);
}

bool Output::cutAt(int64_t frame) {
    const std::lock_guard lock(clockMutex_);
    const int64_t since = frame - clock_.startFrame();
    if (since < 0 || channels_ == 0)
        return false;
    return backend_->cutAt(static_cast<size_t>(since) * static_cast<size_t>(channels_));
}

int64_t Output::heardFrames() {
    const std::lock_guard lock(clockMutex_);
    if (!clockHeld_)
        clock_.update(backend_->playout());
    return clock_.heard();
}

bool Output::finished() const {
    return backend_->finished();
}

bool Output::copyHeard(std::vector<float>& dst, int frames) {
    return backend_->copyHeard(dst, frames);
}

void Output::deviceLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (closeDeviceIfDone(lock))
            continue;
        if (quit_)
            break;
        const bool first = opening_ == Opening::Pending;
        // A stream that wants no device, or would not keep one while paused, stops looking; the
        // search starts over when it resumes.
        const bool paused = paused_ && !backend_->keepsPausedDevice();
        if (!wanted_ || (paused && !first))
            recovery_.cancel();
        if (wanted_ && !open_ && (first || (!paused && Clock::now() >= nextTry_)) &&
            tryOpen(lock, first))
            continue;
        waitForWork(lock);
    }
    lock.unlock();
    if (open_)
        open_->closeDevice();
    open_ = nullptr;
    sdl_.leaveThread();
}

// Lets the open device go when it plays nothing wanted, was lost, or was paused past the release
// delay; true when it did.
bool Output::closeDeviceIfDone(std::unique_lock<std::mutex>& lock) {
    if (!open_)
        return false;
    const Clock::time_point now = Clock::now();
    const bool stale = quit_ || !wanted_ || openStream_ != stream_;
    const bool releasable =
        paused_ && !open_->keepsPausedDevice() && now - pausedAt_ >= rules_.releaseDelay();
    const bool lost = !stale && open_->lost();
    if (!stale && !lost && !releasable)
        return false;
    OutputBackend* device = open_;
    open_ = nullptr;
    if (!stale)
        holdClock(device);
    if (lost) {
        recovery_.begin(device->describe(), now);
        nextTry_ = now;
    }
    lock.unlock();
    device->closeDevice();
    lock.lock();
    return true;
}

// The clock stays where the device was heard last until another one plays.
void Output::holdClock(OutputBackend* backend) {
    const std::lock_guard lock(clockMutex_);
    if (!clockHeld_)
        clock_.update(backend->playout());
    clockHeld_ = true;
}

// Opens a device for the wanted stream: the first time for start(), later to find a lost or
// released one again. True when the loop should look again at once.
bool Output::tryOpen(std::unique_lock<std::mutex>& lock, bool first) {
    OutputBackend* backend = backend_;
    const uint64_t stream = stream_;
    const Clock::time_point deadline = first ? deadline_ : Clock::now() + rules_.retryInterval;
    if (!first && !rewindToHeard(stream))
        return true;
    lock.unlock();
    const bool opened = backend->open(deadline);
    const std::string device = opened ? std::string() : backend->describe();
    lock.lock();
    // Closed meanwhile: a device opened is let go again at once.
    const bool wanted = stream == stream_ && wanted_;
    if (opened) {
        open_ = backend;
        openStream_ = stream;
        if (wanted)
            attach(first);
        return true;
    }
    return !wanted || notOpened(device, first);
}

// The device just opened plays the stream from here; the first time, start() attaches it.
void Output::attach(bool first) {
    recovery_.succeeded();
    {
        const std::lock_guard lock(clockMutex_);
        clockHeld_ = false;
    }
    if (first) {
        opening_ = Opening::Opened;
        wake_.notify_all();
    } else {
        open_->attach();
    }
}

// True when the loop should look again at once.
bool Output::notOpened(const std::string& device, bool first) {
    if (first) {
        OutputRules::reportNoDevice(device);
        opening_ = Opening::Failed;
        wanted_ = false;
        wake_.notify_all();
        return true;
    }
    const Clock::time_point now = Clock::now();
    recovery_.begin(device, now);
    if (recovery_.expired(device, now)) {
        failed_.store(true, std::memory_order_release);
        wanted_ = false;
        return true;
    }
    nextTry_ = recovery_.nextTry(now);
    return false;
}

// No device reads the ring buffer now: the next one starts with the first frame not heard. When
// the lost one held more than is still kept, playback goes on from the oldest kept frame, and
// says so. False when the stream is no longer wanted.
bool Output::rewindToHeard(uint64_t stream) {
    if (stream != stream_ || !wanted_ || channels_ == 0)
        return false;
    const std::lock_guard lock(clockMutex_);
    const int64_t channels = channels_;
    const int64_t heardAt = clock_.sinceStart() * channels;
    const auto from =
        static_cast<int64_t>(ring_.rereadFrom(static_cast<size_t>(std::max<int64_t>(heardAt, 0))));
    if (from > heardAt) {
        const int64_t skipped = (from - heardAt) / channels;
        OutputRules::reportSkipped(std::chrono::milliseconds(skipped * 1000 / rate_));
        clock_.moveOn(skipped);
    }
    return true;
}

void Output::waitForWork(std::unique_lock<std::mutex>& lock) {
    const bool paused = paused_ && !backend_->keepsPausedDevice();
    if (open_ && paused_) {
        // A paused player wakes nobody: its device is looked at when it may be let go, or when
        // playback resumes, which also finds a device lost in the meantime.
        if (open_->keepsPausedDevice())
            wake_.wait(lock);
        else
            wake_.wait_until(lock, pausedAt_ + rules_.releaseDelay());
    } else if (open_) {
        wake_.wait_for(lock, watchInterval);
    } else if (wanted_ && !paused) {
        wake_.wait_until(lock, nextTry_);
    } else {
        wake_.wait(lock);
    }
}

} // namespace vbmp3
