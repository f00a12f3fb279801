// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>

namespace vbmp3 {

// What a backend says of its stream: the frames it has taken from the ring buffer since the
// stream started or was flushed, and how many of those its device still holds, not heard yet.
struct Playout {
    int64_t taken = 0;
    int64_t held = 0;
};

// The frames a device has played: those it took, less what still waits in its buffer of
// `latency` frames. Silence padded after the last real frame pushes that frame out.
int64_t heardFrames(int64_t consumed, int64_t silenceSinceData, int64_t latency);

// The frame being heard: where the stream started (or was sought to), and what the backend has
// taken since less what its device still holds. Plain data, under Output's lock.
class PlayClock {
  public:
    void restart(int64_t frame) {
        start_ = frame;
        heard_ = frame;
    }
    void update(const Playout& playout) {
        heard_ = start_ + std::clamp<int64_t>(playout.taken - playout.held, 0,
                                              std::max<int64_t>(playout.taken, 0));
    }
    // A recovery could not start at the frame heard: the frames it had to leave out count as
    // heard.
    void moveOn(int64_t frames) { heard_ += frames; }
    int64_t heard() const { return heard_; }
    int64_t sinceStart() const { return heard_ - start_; }
    int64_t startFrame() const { return start_; }

  private:
    int64_t start_ = 0;
    int64_t heard_ = 0;
};

} // namespace vbmp3
