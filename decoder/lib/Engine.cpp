// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Engine.h"

#include "Limits.h"
#include "TrackRecord.h"
#include "output/Volume.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vbmp3 {

namespace {
static_assert(Spectrum::Bins == VBMP3_SPECTRUM_VALUES);

constexpr int32_t kKnownOptions = VBMP3_OPTION_LOOP | VBMP3_OPTION_TRACK_GAIN;

// The gain as a factor, lowered where the peak would otherwise clip.
float replayGainFactor(const TrackMeta& meta) {
    if (!meta.trackGainDb)
        return 1.0f;
    double factor = std::pow(10.0, *meta.trackGainDb / 20.0);
    if (meta.trackPeak > 0)
        factor = std::min(factor, 1.0 / meta.trackPeak);
    return static_cast<float>(factor);
}

} // namespace

Engine::Engine() {
    setVolume(100, 100);
}

Engine::~Engine() {
    free();
}

bool Engine::init() {
    initialized_ = true;
    audioStarted_ = true;
    // A machine without sound output can still open files; play reports the missing output.
    return true;
}

void Engine::free() {
    close();
    if (audioStarted_) {
        output_.shutdown();
    }
    audioStarted_ = false;
    initialized_ = false;
}

bool Engine::open(const char* path, TrackInfo8* info) {
    close();
    if (!path) {
        openFailure_ = "no such file";
        return false;
    }
    // Most of opening is reading the file: the sound server is reached meanwhile.
    if (audioStarted_)
        output_.connectAhead();
    std::string failure;
    auto source = openSource(path, &failure);
    const bool opened = open(std::move(source), info);
    if (!opened && !failure.empty())
        openFailure_ = std::move(failure);
    return opened;
}

bool Engine::open(std::unique_ptr<Source> source, TrackInfo8* info) {
    close();
    openFailure_ = "not a sound file";
    if (!source)
        return false;
    const TrackMeta& meta = source->meta();
    if (!playableFormat(meta.rate, meta.channels) || meta.frames < 0) {
        openFailure_ = "unplayable format: " + std::to_string(meta.rate) + " Hz, " +
                       std::to_string(meta.channels) + " channels";
        return false;
    }
    openFailure_.clear();
    source_ = std::move(source);
    meta_ = source_->meta();
    length_ = lengthSeconds(meta_);
    foundEnd_.store(-1);
    spectrum_.setRate(meta_.rate);
    output_.setTitle(meta_.title);
    trackGain_ = replayGainFactor(meta_);
    validLoop_ =
        meta_.loopStart >= 0 && meta_.loopStart < meta_.loopEnd && meta_.loopEnd <= meta_.frames;
    if (info)
        fillTrackInfo(meta_, *info);
    return true;
}

void Engine::close() {
    halt();
    source_.reset();
    meta_ = {};
    length_ = 0;
    trackGain_ = 1.0f;
    validLoop_ = false;
}

bool Engine::play() {
    if (!source_ || !initialized_)
        return false;
    halt();
    if (!playFrom(0))
        return false;
    state_ = Playing;
    return true;
}

// A new stream on a device chosen afresh, starting at `frame`.
bool Engine::playFrom(int64_t frame) {
    if (!output_.prepare(meta_.rate, meta_.channels, meta_.bitsPerSample))
        return false;
    setVolume(volumeLeft_, volumeRight_);
    output_.setPaused(false);
    // A stream that cannot reach its first frame would only end at once, as if it had played.
    if (!refeedFrom(frame)) {
        output_.close();
        return false;
    }
    if (!output_.start()) {
        output_.close();
        return false;
    }
    startDecoding();
    return true;
}

bool Engine::stop() {
    if (!source_)
        return false;
    halt();
    return true;
}

bool Engine::pause() {
    finishIfEnded();
    if (state_ != Playing)
        return false;
    output_.setPaused(true);
    state_ = Paused;
    return true;
}

bool Engine::restart() {
    finishIfEnded();
    if (state_ != Paused)
        return false;
    if (lostAt_ >= 0) {
        if (!playFrom(lostAt_))
            return false;
        lostAt_ = -1;
    } else {
        output_.setPaused(false);
    }
    state_ = Playing;
    return true;
}

Engine::State Engine::state(int32_t* pos) {
    finishIfEnded();
    if (pos) {
        int32_t seconds = 0;
        if (state_ != Stopped)
            seconds = static_cast<int32_t>(std::min<int64_t>(heardFrames() / meta_.rate, length_));
        *pos = seconds;
    }
    return state_;
}

Engine::State Engine::timing(int64_t* heardFrame, int64_t* lengthFrames, int32_t* rate) {
    finishIfEnded();
    if (heardFrame)
        *heardFrame = state_ == Stopped ? 0 : std::clamp<int64_t>(heardFrames(), 0, meta_.frames);
    if (lengthFrames)
        *lengthFrames = source_ ? meta_.frames : 0;
    if (rate)
        *rate = source_ ? meta_.rate : 0;
    return state_;
}

void Engine::seek(int32_t pos) {
    finishIfEnded();
    if (state_ == Stopped)
        return;
    const int64_t frame = std::min<int64_t>(
        static_cast<int64_t>(std::clamp(pos, 0, length_)) * meta_.rate, meta_.frames);
    if (lostAt_ >= 0) {
        lostAt_ = frame;
        return;
    }
    stopDecoding();
    refeedFrom(frame);
    startDecoding();
}

void Engine::setPlaybackOptions(int32_t flags) {
    const int32_t was = options_.exchange(flags & kKnownOptions);
    const bool loopLeft = (was & VBMP3_OPTION_LOOP) && !(flags & VBMP3_OPTION_LOOP);
    if (!loopLeft || state_ == Stopped || lostAt_ >= 0)
        return;
    // The track now ends at its end: what was already fed for a next pass must not be heard, so
    // the output is fed again from the frame being heard.
    stopDecoding();
    const int64_t heardClock = output_.heardFrames();
    bool turns = false;
    int64_t track = 0;
    {
        const std::lock_guard lock(passMutex_);
        turns = passes_.turnsBetween(heardClock, fedClock_);
        track = passes_.trackFrame(heardClock);
    }
    if (turns)
        refeedFrom(track);
    startDecoding();
}

void Engine::setVolume(int32_t left, int32_t right) {
    volumeLeft_ = clampVolume(left);
    volumeRight_ = clampVolume(right);
    output_.setGains(volumeGain(volumeLeft_), volumeGain(volumeRight_));
}

void Engine::volume(int32_t* left, int32_t* right) const {
    if (left)
        *left = volumeLeft_;
    if (right)
        *right = volumeRight_;
}

void Engine::spectrum(int32_t* specA, int32_t* specB) {
    finishIfEnded();
    const bool heard = state_ == Playing && output_.copyHeard(recent_, spectrum_.frames());
    if (!heard) {
        if (specA)
            std::fill(specA, specA + VBMP3_SPECTRUM_VALUES, 0);
        if (specB)
            std::fill(specB, specB + VBMP3_SPECTRUM_VALUES, 0);
        return;
    }
    spectrum_.compute(recent_.data(), meta_.channels, specA, specB);
}

// Back to stopped with the track still open.
void Engine::halt() {
    stopDecoding();
    output_.close();
    output_.setPaused(false);
    lostAt_ = -1;
    state_ = Stopped;
}

int64_t Engine::heardFrames() {
    if (lostAt_ >= 0)
        return lostAt_;
    const int64_t clock = output_.heardFrames();
    const std::lock_guard lock(passMutex_);
    passes_.forgetBefore(clock);
    return passes_.trackFrame(clock);
}

// The end of the track; or a lost device that did not come back, which leaves the track paused
// where it was heard last, for the next play to go on from there.
void Engine::finishIfEnded() {
    takeFoundEnd();
    if (state_ == Stopped || lostAt_ >= 0)
        return;
    if (output_.failed()) {
        const int64_t heard = heardFrames();
        stopDecoding();
        output_.close();
        lostAt_ = heard;
        state_ = Paused;
    } else if (output_.finished()) {
        halt();
    }
}

// A source that ends early (a cut file, a length its header overstated) has shown its real
// length: the position and the length stay with what plays, and the track ends when that has
// been heard.
void Engine::takeFoundEnd() {
    const int64_t end = foundEnd_.exchange(-1);
    if (end >= 0 && end < meta_.frames) {
        meta_.frames = end;
        length_ = lengthSeconds(meta_);
    }
}

void Engine::prefill() {
    const size_t target = std::min(output_.ring().capacity(),
                                   output_.prefillFrames() * static_cast<size_t>(meta_.channels));
    // A loop of a few frames turns back after every read: the caller does not wait for all of
    // those turns, the decoding thread goes on with them. Room held by samples the output still
    // keeps comes back only as they are heard: with the call lock held that is not waited for.
    constexpr int kMostReads = 4096;
    for (int reads = 0;
         reads < kMostReads && output_.ring().readable() < target &&
         output_.ring().writable() >= static_cast<size_t>(meta_.channels) && feedOnce();
         ++reads) {
    }
}

// The output fed afresh from `frame`; false when the source cannot get there, and the stream
// then ends where it is.
bool Engine::refeedFrom(int64_t frame) {
    output_.restartAt(frame);
    {
        const std::lock_guard lock(passMutex_);
        passes_.reset(frame);
        fedClock_ = frame;
    }
    readFrame_ = frame;
    fedToEnd_ = false;
    sourceEnded_ = false;
    if (!source_->seek(frame)) {
        endStream();
        return false;
    }
    prefill();
    return true;
}

bool Engine::looping() const {
    return options_.load(std::memory_order_relaxed) & VBMP3_OPTION_LOOP;
}

int64_t Engine::loopStart() const {
    return validLoop_ ? meta_.loopStart : 0;
}

int64_t Engine::loopEnd() const {
    return validLoop_ ? meta_.loopEnd : meta_.frames;
}

bool Engine::atSeam() const {
    return sourceEnded_ || (validLoop_ && readFrame_ == meta_.loopEnd);
}

// A loop turns back only once what is buffered ahead of the seam runs low: until then, switching
// the loop off needs nothing undone, and the track ends at its end without a stutter.
bool Engine::holdingAtSeam() {
    if (!looping() || !atSeam())
        return false;
    const size_t channels = static_cast<size_t>(meta_.channels);
    return output_.ring().readable() / channels >= output_.ring().capacity() / channels / 2;
}

// One chunk from the source into the ring, as far as it has room; false at the end of the stream.
// A loop turns back at its end within the same stream, so the ring never runs dry at the seam.
bool Engine::feedOnce() {
    if (fedToEnd_)
        return false;
    const size_t channels = static_cast<size_t>(meta_.channels);
    const size_t room = output_.ring().writable() / channels;
    if (room == 0)
        return true;
    const bool loop = looping();
    if (loop && atSeam())
        return holdingAtSeam() || turnBack();
    if (sourceEnded_)
        return endStream();
    // Reads stop at the loop's end whether it loops or not, so what follows is decided there.
    const bool beforeLoopEnd = validLoop_ && readFrame_ < meta_.loopEnd;
    size_t want = std::min(room, output_.writeFrames());
    if (beforeLoopEnd)
        want = static_cast<size_t>(std::min<int64_t>(int64_t(want), meta_.loopEnd - readFrame_));
    {
        const std::lock_guard lock(passMutex_);
        const bool turnsAhead = loop && (beforeLoopEnd || !validLoop_);
        passes_.follow(fedClock_, readFrame_, turnsAhead ? loopStart() : -1,
                       turnsAhead ? loopEnd() : -1);
    }
    chunk_.resize(want * channels);
    const size_t frames = source_->read(chunk_.data(), want);
    if (frames == 0) {
        // Short of its length: the length found is what the position and the end go by.
        if (readFrame_ < source_->meta().frames)
            foundEnd_.store(readFrame_);
        // An empty track, or one that cannot go back, has nothing to loop.
        sourceEnded_ = true;
        if (!loop || readFrame_ <= loopStart())
            return endStream();
        return true;
    }
    const size_t samples = frames * channels;
    if ((options_.load(std::memory_order_relaxed) & VBMP3_OPTION_TRACK_GAIN) && trackGain_ != 1.0f)
        std::transform(chunk_.begin(), chunk_.begin() + ptrdiff_t(samples), chunk_.begin(),
                       [gain = trackGain_](float s) { return s * gain; });
    output_.ring().write(chunk_.data(), samples);
    readFrame_ += int64_t(frames);
    const std::lock_guard lock(passMutex_);
    fedClock_ += int64_t(frames);
    return true;
}

bool Engine::endStream() {
    output_.endOfStream();
    fedToEnd_ = true;
    return false;
}

// The source goes back to the loop's start; false when it cannot, which ends the stream.
bool Engine::turnBack() {
    const int64_t to = loopStart();
    if (!source_->seek(to))
        return endStream();
    readFrame_ = to;
    sourceEnded_ = false;
    return true;
}

void Engine::startDecoding() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = false;
    }
    thread_ = std::thread(&Engine::decodeLoop, this);
}

void Engine::stopDecoding() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void Engine::decodeLoop() {
    const size_t channels = static_cast<size_t>(meta_.channels);
    const size_t most = output_.writeFrames();
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (output_.ring().writable() / channels < most || holdingAtSeam()) {
            // Full, or half full at a loop's seam: at least a quarter of the ring buffer is
            // waiting, so waking seldom is safe; stop wakes it at once.
            wake_.wait_for(lock, std::chrono::milliseconds(40), [this] { return quit_; });
            continue;
        }
        lock.unlock();
        const bool more = feedOnce();
        lock.lock();
        if (!more)
            break;
    }
}

} // namespace vbmp3
