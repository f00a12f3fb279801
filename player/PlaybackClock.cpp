// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlaybackClock.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kMicroseconds = 1000000;
constexpr int64_t kLongest = std::numeric_limits<int64_t>::max();

// Both arguments are non-negative at each call here; past the largest value the sum stays at
// kLongest.
int64_t addSaturated(int64_t a, int64_t b) {
    return a > kLongest - b ? kLongest : a + b;
}

} // namespace

int64_t framesToMicroseconds(int64_t frames, int32_t rate) {
    if (frames <= 0 || rate <= 0)
        return 0;
    // Whole seconds and the leftover frames are converted apart so that frames times a million
    // cannot overflow: 66150 frames at 44100 give 1 s plus 22050 * 1000000 / 44100, 1500000 in
    // all.
    const int64_t seconds = frames / rate;
    if (seconds > kLongest / kMicroseconds)
        return kLongest;
    return addSaturated(seconds * kMicroseconds, frames % rate * kMicroseconds / rate);
}

int64_t PlaybackClock::heardFrameAt(TimePoint now) const {
    int64_t heard = std::max<int64_t>(reading_.heardFrame, 0);
    // Only a playing clock with a known rate runs on past its reading.
    if (reading_.state != VBMP3_STATE_PLAYING || reading_.rate <= 0 || now <= reading_.readAt)
        return heard;
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(now - reading_.readAt).count();
    // Elapsed time is split the same way: 250000 µs at 48000 add 250000 * 48000 / 1000000 = 12000
    // frames.
    heard = addSaturated(heard, elapsed / kMicroseconds * reading_.rate +
                                    elapsed % kMicroseconds * reading_.rate / kMicroseconds);
    return reading_.lengthFrames > 0 ? std::min(heard, reading_.lengthFrames) : heard;
}

void PlaybackClock::jumpTo(int32_t second, TimePoint now) {
    // The widening happens before the multiply; a negative second or rate counts as 0.
    reading_.heardFrame = int64_t(std::max(second, 0)) * std::max(reading_.rate, 0);
    if (reading_.lengthFrames > 0)
        reading_.heardFrame = std::min(reading_.heardFrame, reading_.lengthFrames);
    reading_.readAt = now;
}

void PlaybackClock::startFromZero(TimePoint now) {
    reading_.state = VBMP3_STATE_PLAYING;
    reading_.heardFrame = 0;
    reading_.readAt = now;
}

void PlaybackClock::pause(TimePoint now) {
    // The frame reached so far is frozen before the state changes, since a paused clock no longer
    // runs on.
    reading_.heardFrame = heardFrameAt(now);
    reading_.state = VBMP3_STATE_PAUSED;
    reading_.readAt = now;
}

void PlaybackClock::resume(TimePoint now) {
    reading_.state = VBMP3_STATE_PLAYING;
    reading_.readAt = now;
}

void PlaybackClock::stop() {
    reading_.state = VBMP3_STATE_STOPPED;
    reading_.heardFrame = 0;
}

int64_t PlaybackClock::heardMicroseconds(int32_t shownState, TimePoint now) const {
    if (reading_.state == VBMP3_STATE_STOPPED)
        return shownState == VBMP3_STATE_STOPPED
                   ? 0
                   : framesToMicroseconds(reading_.lengthFrames, reading_.rate);
    return framesToMicroseconds(heardFrameAt(now), reading_.rate);
}
