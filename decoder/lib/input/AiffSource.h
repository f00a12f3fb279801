// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AiffReader.h"
#include "InputFile.h"
#include "PcmSource.h"
#include "Source.h"

#include <memory>
#include <optional>

namespace vbmp3 {

// How AIFF-C stores the samples of a compression type that is plain PCM (not valid() when
// COMM's sample size does not fit it); nullopt for the others (µ-law, A-law, IMA ADPCM...).
std::optional<PcmLayout> aiffPcmLayout(const AiffInfo& aiff);

// An AIFF or AIFF-C file by its own chunk walk: PCM and float decoded here, other codecs by
// libsndfile, shown only a COMM and an SSND chunk made from what the walk found. Plays the
// frames really in SSND, up to what COMM claims. nullptr when there is no sound to play.
std::unique_ptr<Source> openAiffSource(std::shared_ptr<InputFile> file);

} // namespace vbmp3
