#include "Engine.h"

#include "TrackRecord.h"
#include "output/Volume.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace vbmp3 {

namespace {
static_assert(Spectrum::Bins == VBMP3_SPECTRUM_VALUES);

} // namespace

Engine::Engine() {
    setVolume(100, 100);
}

Engine::~Engine() {
    free();
}

bool Engine::init() {
    initialized_ = true;
    if (audioStarted_)
        return true;
    // SDL's PulseAudio driver takes the role from the client's properties.
    setenv("PULSE_PROP", "media.role=music", 0);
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
    if (!path)
        return false;
    // Most of opening is reading the file: the sound server is reached meanwhile.
    if (audioStarted_)
        output_.connectAhead();
    return open(openSource(path), info);
}

bool Engine::open(std::unique_ptr<Source> source, TrackInfo8* info) {
    close();
    if (!source)
        return false;
    const TrackMeta& meta = source->meta();
    if (meta.rate < Output::minRate || meta.rate > Output::maxRate || meta.channels < 1 ||
        meta.channels > 2 || meta.frames < 0)
        return false;
    source_ = std::move(source);
    meta_ = source_->meta();
    length_ = lengthSeconds(meta_);
    foundEnd_.store(-1);
    spectrum_.setRate(meta_.rate);
    output_.setTitle(meta_.title);
    if (info)
        fillTrackInfo(meta_, *info);
    return true;
}

void Engine::close() {
    halt();
    source_.reset();
    meta_ = {};
    length_ = 0;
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
    if (!output_.prepare(meta_.rate, meta_.channels))
        return false;
    setVolume(volumeLeft_, volumeRight_);
    output_.setPaused(false);
    output_.restartAt(frame);
    fedTo_ = frame;
    if (!source_->seek(frame))
        output_.endOfStream();
    prefill();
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
        *heardFrame =
            state_ == Stopped ? 0 : std::clamp<int64_t>(output_.heardFrames(), 0, meta_.frames);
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
    output_.restartAt(frame);
    fedTo_ = frame;
    if (!source_->seek(frame))
        output_.endOfStream();
    prefill();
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
    return lostAt_ >= 0 ? lostAt_ : output_.heardFrames();
}

// The end of the track; or a lost device that did not come back, which leaves the track paused
// where it was heard last, for the next play to go on from there.
void Engine::finishIfEnded() {
    takeFoundEnd();
    if (state_ == Stopped || lostAt_ >= 0)
        return;
    if (output_.failed()) {
        const int64_t heard = output_.heardFrames();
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
    while (output_.ring().readable() < target && feedOnce()) {
    }
}

// One chunk from the source into the ring, as far as it has room; false at the end of the stream.
bool Engine::feedOnce() {
    const size_t channels = static_cast<size_t>(meta_.channels);
    const size_t room = output_.ring().writable() / channels;
    if (room == 0)
        return true;
    const size_t most = output_.writeFrames();
    chunk_.resize(most * channels);
    const size_t frames = source_->read(chunk_.data(), std::min(room, most));
    if (frames == 0) {
        if (fedTo_ < source_->meta().frames)
            foundEnd_.store(fedTo_);
        output_.endOfStream();
        return false;
    }
    fedTo_ += static_cast<int64_t>(frames);
    output_.ring().write(chunk_.data(), frames * channels);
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
        if (output_.ring().writable() / channels < most) {
            // Full: at least a quarter of the ring buffer is waiting, so waking seldom is safe;
            // stop wakes it at once.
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
