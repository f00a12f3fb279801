// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "input/Source.h"
#include "vbmp3.h"

#include <string_view>

namespace vbmp3 {

// Copies UTF-8 text into a 128-byte field, NUL-terminated, cut at a character boundary.
void copyText(std::string_view text, char (&field)[128]);

// Whole seconds, rounded down.
int32_t lengthSeconds(const TrackMeta& meta);

void fillTrackInfo(const TrackMeta& meta, TrackInfo8& info);

} // namespace vbmp3
