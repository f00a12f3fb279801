// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace vbmp3 {

// A tag text of unknown encoding as UTF-8: up to the first NUL, trailing blanks dropped;
// kept as it is when it is valid UTF-8, otherwise read as Latin-1.
std::string tagTextToUtf8(std::string_view raw);

bool isValidUtf8(std::string_view s);

// Text that a bound cut short: without what is left of a UTF-8 character at its end, so that
// the cut alone does not make it read as Latin-1.
std::string_view withoutCutCharacter(std::string_view cut);

// A tag text that is UTF-8 by its format's definition: up to the first NUL, trailing blanks
// dropped, each byte that is not part of a valid character replaced by U+FFFD.
std::string utf8TagText(std::string_view raw);

} // namespace vbmp3
