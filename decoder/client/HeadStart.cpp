// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeadStart.h"

#include "HeadStartDecoder.h"

namespace {

// The head start's side of the start calls: each call made now, its result kept.
struct CallsAhead {
    HeadStartDecoder& decoder;
    int16_t init() { return decoder.initAhead(); }
    void setFftWindow(int32_t kind) { decoder.setFftWindowAhead(kind); }
    void getVolume(int32_t* left, int32_t* right) { decoder.getVolumeAhead(left, right); }
    int16_t open(char* path, TrackInfo8* record) { return decoder.openAhead(path, record); }
    int32_t getState(int32_t* position) { return decoder.getStateAhead(position); }
    int16_t play() { return decoder.playAhead(); }
    // A track just opened is stopped; were it not, the window makes this call itself, as nothing
    // was made ahead of it.
    int16_t restart() { return 0; }
};

} // namespace

std::string commandLineOf(int argc, char** argv, const std::string& startFolder) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    if (!line.empty() && line.front() != '/' && !startFolder.empty())
        line = startFolder + (startFolder.back() == '/' ? "" : "/") + line;
    return line;
}

void startAhead(HeadStartDecoder& decoder, const std::string& commandLine,
                const LibraryStart& start, int32_t volumeMaximum, int32_t playbackOptions) {
    if (commandLine.empty() || commandLine.front() != '/')
        return;
    CallsAhead ahead{decoder};
    int32_t volume = 0;
    if (!startLibraryCalls(ahead, start, &volume) ||
        volumeSentBack(volume, start.volume, volumeMaximum))
        return;
    if (playbackOptions != 0)
        decoder.setPlaybackOptions(playbackOptions);
    std::string path = commandLine;
    TrackInfo8 record{};
    trackStartCalls(ahead, path.data(), &record);
}
