// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Recovery.h"

namespace vbmp3 {

// A second begin while the search runs keeps the first start time, so the limit counts from when
// the device first went away.
void Recovery::begin(const std::string& device, Clock::time_point now) {
    if (active_)
        return;
    active_ = true;
    since_ = now;
    OutputRules::reportLost(device, rules_.recoveryLimit());
}

void Recovery::succeeded() {
    if (!active_)
        return;
    active_ = false;
    OutputRules::reportBack();
}

// Reports only once: it clears active_, so later calls return false until begin starts a new
// search.
bool Recovery::expired(const std::string& device, Clock::time_point now) {
    if (!active_ || now - since_ < rules_.recoveryLimit())
        return false;
    active_ = false;
    OutputRules::reportGaveUp(device, rules_.recoveryLimit());
    return true;
}

} // namespace vbmp3
