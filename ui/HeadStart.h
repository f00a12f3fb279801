#pragma once

#include <cstdint>
#include <string>

class HeadStartDecoder;

// What Form_Load starts the library with.
constexpr int32_t kStartFftWindow = 3;
constexpr int kStartVolume = 100; // the volume slider's value when the window is created

// Form_Load's library calls for a file named on the command line, made before the window
// exists: init, the analysis window, the volume, then open, state and play. It stops where
// Form_Load's path could differ from these calls (a failure, a volume the slider would send
// back) and does nothing for a path that Form_Load could read otherwise: a relative one (the
// saved folder becomes current first) or one that is not UTF-8 text.
void startAhead(HeadStartDecoder& decoder, const std::string& commandLine);

// The command line as Form_Load receives it: the arguments joined with single spaces.
std::string commandLineOf(int argc, char** argv);
