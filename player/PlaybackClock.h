// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vbmp3.h"

#include <chrono>
#include <cstdint>
#include <optional>

// Frames to microseconds without overflow, for any length a file can claim; 0 for nonsense.
int64_t framesToMicroseconds(int64_t frames, int32_t rate);

// One answer of the library's clock, and when it was read.
struct TimingReading {
    int32_t state = VBMP3_STATE_STOPPED;
    int64_t heardFrame = 0;
    int64_t lengthFrames = 0;
    int32_t rate = 0;
    std::chrono::steady_clock::time_point readAt{};
    // Where a looping track turns back (getLoop); loopEnd <= loopStart when it does not loop.
    int64_t loopStart = 0;
    int64_t loopEnd = 0;
};

// The sound heard, answered at once from the library's last reading: while playing it runs on
// with the steady clock, up to the track's length, or round the loop the track plays. The player's
// own commands move it as their results say (a seek, a start from the beginning, a pause), so it
// holds between readings.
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
    // How long until the loop's next turn is heard; none unless a looping track plays.
    std::optional<std::chrono::microseconds> untilTurn(TimePoint now) const;
    // How long one pass of the loop lasts; 0 when the track does not loop.
    std::chrono::microseconds loopLength() const;
    // The track plays straight on from now.
    void endLoop() { reading_.loopStart = reading_.loopEnd = 0; }

  private:
    int64_t heardFrameAt(TimePoint now) const;
    bool loops() const;
    // The frame the track turns back at next from `heard`: the loop's end, or the track's end
    // when it is past the loop (a loop switched on there turns at the end).
    int64_t turnFrame(int64_t heard) const;

    TimingReading reading_;
};
