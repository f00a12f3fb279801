// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "StartCalls.h"

#include <cstdint>
#include <string>

class HeadStartDecoder;

// The command line as the window takes it: the arguments joined with single spaces, quotes and
// all, read from argv before the toolkit could take its own options out. A relative path names
// a file in startFolder, the folder the program was started from.
std::string commandLineOf(int argc, char** argv, const std::string& startFolder);

// The window's first library calls for a file named on the command line, made before the
// toolkit has loaded so the file is heard at once: the library's start and the track's start
// (StartCalls.h, with the player's values), as Player::startLibrary and Player::openFile make
// them. It stops where the window's own calls could differ: a failure, a volume the volume bar
// would send back, a path that is not absolute. The path goes to the library as bytes, as the
// window passes it. Playback options the window will set (VBMP3_OPTION_*) are set before the
// track opens, so its first sample already plays with them.
void startAhead(HeadStartDecoder& decoder, const std::string& commandLine,
                const LibraryStart& start, int32_t volumeMaximum, int32_t playbackOptions = 0);
