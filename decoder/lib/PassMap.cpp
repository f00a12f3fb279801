// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PassMap.h"

#include <algorithm>

namespace vbmp3 {

namespace {

// A map that grows past this has stretches nobody asked about for a long time: the oldest go.
constexpr size_t kMaxStretches = 64;

} // namespace

void PassMap::reset(int64_t frame) {
    stretches_.assign(1, Stretch{frame, frame, -1, -1});
}

int64_t PassMap::trackIn(const Stretch& s, int64_t clock) {
    const int64_t straight = s.track + std::max<int64_t>(clock - s.clock, 0);
    if (s.loopEnd <= s.loopStart || s.loopStart < 0 || straight < s.loopEnd)
        return straight;
    return s.loopStart + (straight - s.loopEnd) % (s.loopEnd - s.loopStart);
}

const PassMap::Stretch& PassMap::stretchAt(int64_t clock) const {
    auto it = std::upper_bound(stretches_.begin(), stretches_.end(), clock,
                               [](int64_t c, const Stretch& s) { return c < s.clock; });
    return it == stretches_.begin() ? stretches_.front() : *std::prev(it);
}

int64_t PassMap::trackFrame(int64_t clock) const {
    return trackIn(stretchAt(clock), clock);
}

void PassMap::follow(int64_t clock, int64_t track, int64_t loopStart, int64_t loopEnd) {
    const Stretch& last = stretches_.back();
    if (last.clock <= clock && trackIn(last, clock) == track && last.loopStart == loopStart &&
        last.loopEnd == loopEnd)
        return;
    // A stretch that starts where the last one started replaces it.
    while (!stretches_.empty() && stretches_.back().clock >= clock)
        stretches_.pop_back();
    stretches_.push_back(Stretch{clock, track, loopStart, loopEnd});
    if (stretches_.size() > kMaxStretches)
        stretches_.pop_front();
}

bool PassMap::turnsBetween(int64_t from, int64_t to) const {
    if (to <= from)
        return false;
    if (stretches_.back().clock > from)
        return true;
    const Stretch& s = stretches_.back();
    if (s.loopEnd <= s.loopStart || s.loopStart < 0)
        return false;
    // Frames fed up to `to` (not included) reached loopEnd when the next turn comes before it.
    const int64_t untilTurn = s.loopEnd - trackIn(s, from);
    return untilTurn >= 0 && from + untilTurn < to;
}

int64_t PassMap::nextTurn(int64_t from, int64_t to) const {
    for (size_t i = 0; i < stretches_.size(); ++i) {
        const Stretch& s = stretches_[i];
        const int64_t ends = i + 1 < stretches_.size() ? stretches_[i + 1].clock : to;
        if (ends <= from)
            continue;
        // A stretch that does not go on from the one before starts with a turn.
        if (i > 0 && s.clock >= from && s.clock < to &&
            trackIn(stretches_[i - 1], s.clock - 1) + 1 != s.track)
            return s.clock;
        const int64_t length = s.loopEnd - s.loopStart;
        if (s.loopStart < 0 || length <= 0 || s.track >= s.loopEnd)
            continue;
        int64_t turn = s.clock + (s.loopEnd - s.track);
        if (turn < from)
            turn += (from - turn + length - 1) / length * length;
        if (turn < std::min(ends, to))
            return turn;
    }
    return -1;
}

void PassMap::forgetBefore(int64_t clock) {
    while (stretches_.size() > 1 && stretches_[1].clock <= clock)
        stretches_.pop_front();
}

} // namespace vbmp3
