// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Output.h"

#include <algorithm>
#include <cstdlib>

namespace vbmp3 {

Output::Output() : sdl_(ring_, rules_), pulse_(ring_, rules_), backend_(&sdl_) {}

Output::~Output() {
    shutdown();
}

void Output::shutdown() {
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
    deadline_ = std::chrono::steady_clock::now() + openLimit;
    rate_ = rate;
    channels_ = channels;
    const size_t frames = static_cast<size_t>(int64_t{rate} * ringSpan.count() / 1000);
    const size_t samples = std::min(frames * static_cast<size_t>(channels), maxRingSamples);

    // A driver asked for by name is SDL's; a server that refuses at once leaves SDL its own
    // choice, but one that does not answer in time is not waited for twice.
    backend_ = &sdl_;
    // The server applies the volume itself, so samples are kept as they will be sent: a 16-bit
    // source as 16-bit samples, in half the memory, a deeper one as floats.
    const StreamFormat toServer{rate, channels, bitsPerSample > 16};
    if (!std::getenv("SDL_AUDIODRIVER") && pulse_.prepare(toServer, deadline_)) {
        backend_ = &pulse_;
        ring_.reset(samples, toServer.floatSamples ? RingBuffer::Storage::Float
                                                   : RingBuffer::Storage::Pcm16);
    } else {
        // Our own gain goes on before the rounding to 16 bits.
        ring_.reset(samples, RingBuffer::Storage::Float);
        if (std::chrono::steady_clock::now() >= deadline_ ||
            !sdl_.prepare(StreamFormat{rate, channels, true}, deadline_))
            return false;
    }
    backend_->setGains(gainLeft_, gainRight_);
    backend_->setTitle(title_);
    return true;
}

bool Output::start() {
    return channels_ != 0 && backend_->start(deadline_);
}

void Output::close() {
    backend_->close();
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
    backend_->setPaused(paused);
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
    backend_->restartAt(frame);
}

int64_t Output::heardFrames() {
    return backend_->heardFrames();
}

bool Output::finished() const {
    return backend_->finished();
}

bool Output::failed() const {
    return backend_->failed();
}

bool Output::copyHeard(std::vector<float>& dst, int frames) {
    return backend_->copyHeard(dst, frames);
}

} // namespace vbmp3
