#include "HeadStart.h"

#include "HeadStartDecoder.h"

#include <string_view>

namespace {

// The window reads the command line as UTF-8; anything else would reach the library changed.
bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        unsigned min = 0;
        unsigned code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, min = 0x80, code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, min = 0x800, code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, min = 0x10000, code = lead & 0x07u;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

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

void startAhead(HeadStartDecoder& decoder, const std::string& commandLine) {
    if (commandLine.empty() || commandLine.front() != '/' || !isValidUtf8(commandLine))
        return;
    if (decoder.initAhead() == 0)
        return;
    decoder.setFftWindowAhead(kStartAnalysisWindow);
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
