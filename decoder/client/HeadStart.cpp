#include "HeadStart.h"

#include "HeadStartDecoder.h"

namespace {

// The head start's side of the library's start: each call made now, its result kept.
struct CallsAhead {
    HeadStartDecoder& decoder;
    int16_t init() { return decoder.initAhead(); }
    void setFftWindow(int32_t kind) { decoder.setFftWindowAhead(kind); }
    void getVolume(int32_t* left, int32_t* right) { decoder.getVolumeAhead(left, right); }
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
                const LibraryStart& start, int32_t volumeMaximum) {
    if (commandLine.empty() || commandLine.front() != '/')
        return;
    CallsAhead ahead{decoder};
    int32_t volume = 0;
    if (!startLibraryCalls(ahead, start, &volume) ||
        volumeSentBack(volume, start.volume, volumeMaximum))
        return;
    TrackInfo8 record{};
    if (decoder.openAhead(commandLine, &record) == 0)
        return;
    int32_t position = 0;
    if (decoder.getStateAhead(&position) != VBMP3_STATE_STOPPED)
        return;
    decoder.playAhead();
}
