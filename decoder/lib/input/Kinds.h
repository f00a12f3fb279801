// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "InputFile.h"
#include "Source.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace vbmp3 {

// One row of the table of kinds: which kinds of file it plays (by the names the list of audio
// types gives them), whether a file's first bytes look like them, and how such a file is opened.
struct KindRow {
    std::array<std::string_view, 4> kinds; // unused places empty
    bool (*probe)(std::span<const uint8_t> head);
    Opened (*open)(std::shared_ptr<InputFile> file);
    // Whether the rows below still get a file this row's probe took and its opener refused.
    bool othersMayTry = false;
    // Why a file this row's probe took is refused, when its opener gives no reason of its own
    // (an opener that knows better says so: "FLAC file without audio").
    std::string_view refusal = "damaged file";
};

// The rows in the order they are tried: a file goes to the first row whose probe takes it.
// Signatures that cannot be mistaken come first; MPEG, whose frame sync turns up in anything,
// is the last.
std::span<const KindRow> kindTable();

// How many of a file's first bytes the probes look at.
inline constexpr size_t kProbeBytes = 264;

// The openers of the rows.
Opened openFlacSource(std::shared_ptr<InputFile> file);
Opened openId3TaggedFlacSource(std::shared_ptr<InputFile> file);
Opened openOggSource(std::shared_ptr<InputFile> file);
std::unique_ptr<Source> openAiffSource(std::shared_ptr<InputFile> file);
std::unique_ptr<Source> openMp4Source(std::shared_ptr<InputFile> file);
Opened openRiffSource(std::shared_ptr<InputFile> file);
Opened openMpegSource(std::shared_ptr<InputFile> file);

} // namespace vbmp3
