#include "HeadStart.h"

#include "HeadStartDecoder.h"

namespace {

// Whole, shortest-form UTF-8 without surrogates: exactly the names that survive the toolkit's
// round trip from the command line to the path handed to the library.
bool isUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        size_t length = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + length > n)
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace

void startAhead(HeadStartDecoder& decoder, const std::string& commandLine) {
    if (commandLine.empty() || commandLine.front() != '/' || !isUtf8(commandLine))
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
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}
