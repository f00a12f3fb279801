// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <random>

// Uniform values in [0, 1), single precision. Never seeded: every run of the program sees the
// same sequence.
class DancerRandom {
  public:
    float next();

  private:
    std::mt19937 engine_;
};
