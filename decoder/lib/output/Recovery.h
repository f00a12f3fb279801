// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OutputRules.h"

#include <string>

namespace vbmp3 {

// The search for a lost device, under the output's rules: started when the device goes away,
// tried again every retry interval, given up when the recovery limit has passed. Plain data,
// used on the output's device thread.
class Recovery {
  public:
    using Clock = OutputRules::Clock;

    explicit Recovery(const OutputRules& rules) : rules_(rules) {}

    bool active() const { return active_; }
    // The device went away: stderr says so, and the search starts now.
    void begin(const std::string& device, Clock::time_point now);
    // A device is back: stderr says so.
    void succeeded();
    // Ends the search without a word (the stream was stopped).
    void cancel() { active_ = false; }
    // Whether the search has run out of time: then stderr says so and it ends.
    bool expired(const std::string& device, Clock::time_point now);
    // When to try next, one retry interval after `now`.
    Clock::time_point nextTry(Clock::time_point now) const { return now + rules_.retryInterval; }

  private:
    const OutputRules& rules_;
    bool active_ = false;
    Clock::time_point since_;
};

} // namespace vbmp3
