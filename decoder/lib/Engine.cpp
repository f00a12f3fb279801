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

// A loop up to this long is kept in memory once read (at most 8 MiB of floats): turning back
// then reads no file, which for a loop of a few frames would be a seek for every few frames.
constexpr int64_t kKeptLoopSeconds = 4;
constexpr size_t kKeptLoopSamples = size_t{1} << 21;

// The gain as a factor, lowered where the peak would otherwise clip. A track whose peak is not
// known may reach full scale anywhere, so it is never raised.
float replayGainFactor(const TrackMeta& meta) {
    if (!meta.trackGainDb)
        return 1.0f;
    const double peak = meta.trackPeak > 0 ? meta.trackPeak : 1.0;
    return static_cast<float>(std::min(std::pow(10.0, *meta.trackGainDb / 20.0), 1.0 / peak));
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
    streamFrames_ = meta_.frames;
    loopMemory_.clear();
    loopKept_ = false;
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
    streamFrames_ = 0;
    std::vector<float>().swap(loopMemory_);
    loopKept_ = false;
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
    // A target the source cannot reach (damage there) leaves playback where it was heard.
    const int64_t heard = heardFrames();
    if (!refeedFrom(frame) && heard != frame)
        refeedFrom(heard);
    startDecoding();
}

void Engine::setPlaybackOptions(int32_t flags) {
    const int32_t was = options_.exchange(flags & kKnownOptions);
    const bool loopLeft = (was & VBMP3_OPTION_LOOP) && !(flags & VBMP3_OPTION_LOOP);
    if (!loopLeft || state_ == Stopped || lostAt_ >= 0)
        return;
    stopDecoding();
    cutAtNextTurn();
    startDecoding();
}

// The track now ends at its end: a next pass already fed is dropped from its first frame on, so
// every frame before it is heard once. A turn the device has past recall is heard, and the track
// then ends at the end of that pass.
void Engine::cutAtNextTurn() {
    const int64_t heardClock = output_.heardFrames();
    int64_t turn = -1;
    {
        const std::lock_guard lock(passMutex_);
        turn = passes_.nextTurn(heardClock, fedClock_);
    }
    while (turn >= 0 && !output_.cutAt(turn)) {
        const std::lock_guard lock(passMutex_);
        turn = passes_.nextTurn(turn + 1, fedClock_);
    }
    if (turn < 0)
        return;
    // Turns are made only at the loop's end.
    readFrame_ = loopEnd();
    sourceEnded_ = false;
    fedToEnd_ = false;
    const std::lock_guard lock(passMutex_);
    passes_.follow(turn, readFrame_, -1, -1);
    fedClock_ = turn;
}

bool Engine::loop(int64_t* start, int64_t* end) {
    takeFoundEnd();
    const bool loops = source_ && looping();
    if (start)
        *start = loops ? loopStart() : 0;
    if (end)
        *end = loops ? (validLoop_ ? meta_.loopEnd : meta_.frames) : 0;
    return loops;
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
    const bool reached = source_->seek(frame);
    // A target inside damage lands on the first whole frame after it: playback, and the
    // position, go on from there.
    if (reached && source_->landedAt() > frame)
        frame = std::min(source_->landedAt(), meta_.frames);
    output_.restartAt(frame);
    {
        const std::lock_guard lock(passMutex_);
        passes_.reset(frame);
        fedClock_ = frame;
    }
    readFrame_ = frame;
    fedToEnd_ = false;
    sourceEnded_ = false;
    if (!reached) {
        sourceAt_ = -1;
        endStream();
        return false;
    }
    sourceAt_ = frame;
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
    return validLoop_ ? meta_.loopEnd : streamFrames_;
}

bool Engine::loopInMemory() const {
    return loopKept_ && readFrame_ >= loopStart() && readFrame_ < loopEnd();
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
    if (loop && loopInMemory())
        return feedFromMemory(std::min(room, output_.writeFrames()));
    if (sourceEnded_)
        return endStream();
    // Back from the loop's copy in memory, or from a seek that did not land.
    if (sourceAt_ != readFrame_) {
        if (!source_->seek(readFrame_))
            return endStream();
        sourceAt_ = readFrame_;
    }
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
    sourceAt_ += int64_t(frames);
    if (frames == 0) {
        // Short of its length: the length found is what the position and the end go by.
        if (readFrame_ < streamFrames_) {
            streamFrames_ = readFrame_;
            foundEnd_.store(readFrame_);
        }
        // An empty track, or one that cannot go back, has nothing to loop.
        sourceEnded_ = true;
        if (!loop || readFrame_ <= loopStart())
            return endStream();
        return true;
    }
    if (loop)
        rememberLoop(chunk_.data(), frames, readFrame_);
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

// The source goes back to the loop's start; false when it cannot, which ends the stream. A loop
// kept in memory needs no source.
bool Engine::turnBack() {
    const int64_t to = loopStart();
    const size_t channels = static_cast<size_t>(meta_.channels);
    loopKept_ = loopKept_ ||
                (!loopMemory_.empty() && int64_t(loopMemory_.size() / channels) == loopEnd() - to);
    if (!loopKept_) {
        if (!source_->seek(to)) {
            sourceAt_ = -1;
            return endStream();
        }
        sourceAt_ = to;
    }
    readFrame_ = to;
    sourceEnded_ = false;
    return true;
}

void Engine::rememberLoop(const float* samples, size_t frames, int64_t at) {
    if (loopKept_)
        return;
    const size_t channels = static_cast<size_t>(meta_.channels);
    const int64_t start = loopStart();
    const int64_t end = loopEnd();
    if (end - start > kKeptLoopSeconds * meta_.rate ||
        size_t(end - start) > kKeptLoopSamples / channels)
        return;
    if (at <= start)
        loopMemory_.clear();
    // Only what goes on from what is kept: a pass read from the loop's start without a gap.
    const int64_t from = start + int64_t(loopMemory_.size() / channels);
    const int64_t to = std::min(at + int64_t(frames), end);
    if (from < at || to <= from)
        return;
    loopMemory_.insert(loopMemory_.end(), samples + size_t(from - at) * channels,
                       samples + size_t(to - at) * channels);
    loopKept_ = to == end;
}

bool Engine::feedFromMemory(size_t frames) {
    const size_t channels = static_cast<size_t>(meta_.channels);
    const int64_t start = loopStart();
    const int64_t end = loopEnd();
    {
        const std::lock_guard lock(passMutex_);
        passes_.follow(fedClock_, readFrame_, start, end);
    }
    chunk_.resize(frames * channels);
    int64_t at = readFrame_;
    for (size_t done = 0; done < frames;) {
        const size_t n = size_t(std::min<int64_t>(int64_t(frames - done), end - at));
        std::copy_n(loopMemory_.begin() + std::ptrdiff_t(size_t(at - start) * channels),
                    n * channels, chunk_.begin() + std::ptrdiff_t(done * channels));
        done += n;
        at += int64_t(n);
        if (at == end)
            at = start;
    }
    if ((options_.load(std::memory_order_relaxed) & VBMP3_OPTION_TRACK_GAIN) && trackGain_ != 1.0f)
        std::transform(chunk_.begin(), chunk_.end(), chunk_.begin(),
                       [gain = trackGain_](float s) { return s * gain; });
    output_.ring().write(chunk_.data(), chunk_.size());
    readFrame_ = at;
    const std::lock_guard lock(passMutex_);
    fedClock_ += int64_t(frames);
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
