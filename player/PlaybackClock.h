// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vbmp3.h"

#include <chrono>
#include <cstdint>

// Frames to microseconds without overflow, for any length a file can claim; 0 for nonsense.
int64_t framesToMicroseconds(int64_t frames, int32_t rate);

// One answer of the library's clock, and when it was read.
struct TimingReading {
    int32_t state = VBMP3_STATE_STOPPED;
    int64_t heardFrame = 0;
    int64_t lengthFrames = 0;
    int32_t rate = 0;
    std::chrono::steady_clock::time_point readAt{};
};

// The sound heard, answered at once from the library's last reading: while playing it runs on
// with the steady clock, up to the track's length. The player's own commands move it as their
// results say (a seek, a start from the beginning, a pause), so it holds between readings.
class PlaybackClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    void take(const TimingReading& reading) { reading_ = reading; }
    const TimingReading& reading() const { return reading_; }

    // Playing on from this second.
    void jumpTo(int32_t second, TimePoint now);
    void startFromZero(TimePoint now);
    void pause(TimePoint now);
    void resume(TimePoint now);
    void stop();

    // shownState is the player's: a reading that found playback ended before the player saw it
    // answers with the whole track, as all of it has been heard.
    int64_t heardMicroseconds(int32_t shownState, TimePoint now) const;

  private:
    int64_t heardFrameAt(TimePoint now) const;

    TimingReading reading_;
};
