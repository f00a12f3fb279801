// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace vbmp3 {

// The output's rules for a device, kept by `Output` and read on its device thread: how long a
// paused stream keeps its device, how often and for how long a lost one is looked for. Every
// message the output writes to stderr is here too, whichever backend plays.
class OutputRules {
  public:
    using Clock = std::chrono::steady_clock;
    // How often a lost device is looked for.
    static constexpr std::chrono::milliseconds retryInterval{250};
    static constexpr std::chrono::milliseconds defaultReleaseDelay{3000};
    static constexpr std::chrono::milliseconds defaultRecoveryLimit{5000};

    void setReleaseDelay(std::chrono::milliseconds delay) { releaseDelayMs_.store(delay.count()); }
    void setRecoveryLimit(std::chrono::milliseconds limit) {
        recoveryLimitMs_.store(limit.count());
    }
    std::chrono::milliseconds releaseDelay() const {
        return std::chrono::milliseconds(releaseDelayMs_.load());
    }
    std::chrono::milliseconds recoveryLimit() const {
        return std::chrono::milliseconds(recoveryLimitMs_.load());
    }

    // `device` names the way out and what it said, as "PulseAudio: Connection terminated".
    static void reportLost(const std::string& device, std::chrono::milliseconds limit);
    static void reportBack();
    static void reportGaveUp(const std::string& device, std::chrono::milliseconds limit);
    static void reportNoDevice(const std::string& device);
    // A recovery that could not start where playback was heard.
    static void reportSkipped(std::chrono::milliseconds lost);

  private:
    std::atomic<std::chrono::milliseconds::rep> releaseDelayMs_{defaultReleaseDelay.count()};
    std::atomic<std::chrono::milliseconds::rep> recoveryLimitMs_{defaultRecoveryLimit.count()};
};

} // namespace vbmp3
