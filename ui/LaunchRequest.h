// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// What a start asks for. The whole argument text is one name first, as it always was; only
// when it names nothing do the arguments count as separate names, the first of which may be
// --enqueue (-e): add to the queue instead of replacing it. A folder is a queue of its tracks.
struct LaunchRequest {
    // One file, the whole text as the window takes it; empty with several names.
    std::string commandLine;
    // Several names, or one folder, as absolute paths where the start folder is known.
    std::vector<std::string> names;
    bool enqueue = false;
};

LaunchRequest launchRequestOf(int argc, char** argv, const std::string& startFolder);
