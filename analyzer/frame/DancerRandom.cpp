// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "DancerRandom.h"

float DancerRandom::next() {
    // 24 random bits fill a float's mantissa exactly, so 1.0 can never come out.
    return float(engine_() >> 8) * (1.0f / 16777216.0f);
}
