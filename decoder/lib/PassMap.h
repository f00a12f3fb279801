// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>

namespace vbmp3 {

// The output's clock counts frames as they were fed; a looping track feeds the same frames of
// the track again and again. This tells, for a frame of the clock, which frame of the track it
// is. A stretch starts at a clock frame with a track frame and, when it loops, goes back from
// loopEnd to loopStart every time it gets there; a new stretch is needed only where playback
// does something the last one does not foresee (a seek, the first turn of a loop, a loop
// switched off), so the map stays a few entries long however long a loop plays.
class PassMap {
  public:
    struct Stretch {
        int64_t clock = 0;
        int64_t track = 0;
        // -1: plays straight on.
        int64_t loopStart = -1;
        int64_t loopEnd = -1;
    };

    // Clock and track both at `frame`, playing straight on.
    void reset(int64_t frame);
    // The track frame heard at `clock`.
    int64_t trackFrame(int64_t clock) const;
    // Playback goes on from `clock` at track frame `track`, looping over [loopStart, loopEnd) or
    // straight on (-1, -1): adds a stretch unless the last one already says so.
    void follow(int64_t clock, int64_t track, int64_t loopStart, int64_t loopEnd);
    // Whether the track frames fed between the clock frames `from` and `to` turn back anywhere.
    bool turnsBetween(int64_t from, int64_t to) const;
    // The first clock frame in [from, to) whose track frame does not follow the one before it (a
    // turn of the loop); -1 when there is none.
    int64_t nextTurn(int64_t from, int64_t to) const;
    // Stretches that ended before `clock` are no longer asked for.
    void forgetBefore(int64_t clock);

  private:
    const Stretch& stretchAt(int64_t clock) const;
    static int64_t trackIn(const Stretch& s, int64_t clock);

    std::deque<Stretch> stretches_{Stretch{}};
};

} // namespace vbmp3
