/*
 * Replays the window's load-time library calls for a command-line file before the window exists,
 * stopping at the first result that would make the window's own path differ.
 */
#include "HeadStart.h"

#include "HeadStartDecoder.h"
#include "Text.h"

void startAhead(HeadStartDecoder& decoder, const std::string& commandLine) {
    if (commandLine.empty() || commandLine.front() != '/' || !vbmp3::isValidUtf8(commandLine))
        return;
    if (decoder.initAhead() == 0)
        return;
    decoder.setFftWindowAhead(kStartFftWindow);
    int32_t volume = 0;
    decoder.getVolumeAhead(&volume, &volume);
    if (volume != kStartVolume)
        return;
    TrackInfo8 record{};
    if (decoder.openAhead(commandLine, &record) == 0)
        return;
    int32_t position = 0;
    if (decoder.getStateAhead(&position) != 0)
        return;
    decoder.playAhead();
}

std::string commandLineOf(int argc, char** argv) {
    std::string line;
    // From argv[1] on, one space apart: "a" and "b c" give "a b c".
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}
