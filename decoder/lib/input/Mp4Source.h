// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "InputFile.h"
#include "Source.h"

#include <memory>

namespace vbmp3 {

// MP4/M4A audio: AAC through our own reader and libfaad2, ALAC through the MP4 module, which is
// loaded from beside this library the first time an ALAC file is opened. nullptr when the file
// holds neither, or the module is missing or refuses it.
std::unique_ptr<Source> openMp4Source(std::shared_ptr<InputFile> file);

} // namespace vbmp3
