// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class Decoder;

// Why the library's last open failed; empty after one that succeeded, or from a library too old
// to say.
std::string openFailureOf(Decoder& library);

// Tries path on a library that is not started, and leaves it as it was: empty when the file
// opens (or the library cannot start, and so cannot judge), otherwise why it does not.
std::string whyLibraryRefuses(Decoder& library, const std::string& path);
