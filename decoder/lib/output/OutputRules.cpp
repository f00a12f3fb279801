// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputRules.h"

#include <cstdio>

namespace vbmp3 {

// Prints to stderr. The milliseconds count is cast to long long so that it always matches %lld,
// whatever integer type the duration uses underneath.
void OutputRules::reportLost(const std::string& device, std::chrono::milliseconds limit) {
    std::fprintf(stderr,
                 "vbmp3: the sound output went away (%s); waiting %lld ms for it to come back\n",
                 device.c_str(), static_cast<long long>(limit.count()));
}

void OutputRules::reportBack() {
    std::fprintf(stderr, "vbmp3: the sound output is back\n");
}

// The same text as reportLost, but the limit comes before the device text here, so the arguments
// are filled in the other way round.
void OutputRules::reportGaveUp(const std::string& device, std::chrono::milliseconds limit) {
    std::fprintf(stderr,
                 "vbmp3: the sound output went away and did not come back within %lld ms (%s); "
                 "playback paused\n",
                 static_cast<long long>(limit.count()), device.c_str());
}

void OutputRules::reportNoDevice(const std::string& device) {
    std::fprintf(stderr, "vbmp3: no sound output: %s\n", device.c_str());
}

// `lost` is a length of time in milliseconds, not a count of frames. It is printed as a whole
// number of ms.
void OutputRules::reportSkipped(std::chrono::milliseconds lost) {
    std::fprintf(stderr,
                 "vbmp3: %lld ms of sound held by the lost output could not be played again; "
                 "playback goes on after them\n",
                 static_cast<long long>(lost.count()));
}

} // namespace vbmp3
