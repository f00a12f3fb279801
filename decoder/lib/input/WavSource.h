// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "InputFile.h"
#include "RiffReader.h"
#include "Source.h"

#include <memory>

namespace vbmp3 {

// The fmt and data chunks that `riff` found in `file` (RIFF, RF64 or Wave64), decoded by
// libsndfile: PCM, float, A-law, µ-law, IMA and MS ADPCM and GSM 6.10. nullptr when libsndfile
// refuses them.
Opened openWavSource(std::shared_ptr<InputFile> file, const RiffInfo& riff);

} // namespace vbmp3
