// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "InputFile.h"
#include "Mp4Reader.h"
#include "Source.h"

#include <memory>

namespace vbmp3 {

// AAC (LC, HE-AAC, HE-AAC v2) from an MP4 track, decoded with libfaad2: the encoder's priming
// left out and its padding cut as the edit list or iTunes' gapless note say, seeking to the
// sample. nullptr when the decoder refuses the track.
std::unique_ptr<Source> openAacSource(std::shared_ptr<InputFile> file, Mp4Track track);

} // namespace vbmp3
