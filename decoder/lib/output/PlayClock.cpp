// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayClock.h"

namespace vbmp3 {

int64_t heardFrames(int64_t consumed, int64_t silenceSinceData, int64_t latency) {
    return std::max<int64_t>(0, consumed - std::max<int64_t>(0, latency - silenceSinceData));
}

} // namespace vbmp3
