#pragma once

#include "vbmp3.h"

#include <cstdint>
#include <string>

class HeadStartDecoder;

// What the window starts the library with. The player's start-up uses the same values, so the
// calls made ahead are the calls it would make.
constexpr int32_t kStartAnalysisWindow = VBMP3_WINDOW_BLACKMAN;
constexpr int kStartVolume = 100; // the volume bar's value when the window is created

// The command line as the window takes it: the arguments joined with single spaces, quotes and
// all, read from argv before the toolkit could take its own options out. A relative path names
// a file in startFolder, the folder the program was started from.
std::string commandLineOf(int argc, char** argv, const std::string& startFolder);

// The window's first library calls for a file named on the command line, made before the
// toolkit has loaded so the file is heard at once: init, the analysis window, the volume, then
// open, state and play (Player::startLibrary, Player::openFile, Player::play). It stops where
// the window's own calls could differ: a failure, a volume the volume bar would send back, a
// path the window would read otherwise (not UTF-8 text, or not absolute).
void startAhead(HeadStartDecoder& decoder, const std::string& commandLine);
