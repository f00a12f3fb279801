// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// Where the program looks for a library or module of its own, in order: beside the executable
// (the build folder), then the private folder it is installed with (../lib/zemplay from the
// executable), then the bare name (the dynamic linker's search path, which includes the
// program's run path).
std::vector<std::string> installedCandidates(const std::string& fileName);
