// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "StartCalls.h"
#include "vbmp3.h"

// What the player starts the library with, and the volume bar's first value. Plain C++: the
// launcher makes the same start ahead of the window, before any toolkit is loaded.
inline constexpr LibraryStart kLibraryStart{VBMP3_WINDOW_BLACKMAN, 100};
inline constexpr int32_t kVolumeMaximum = 100;
