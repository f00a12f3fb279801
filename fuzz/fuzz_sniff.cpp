// Any bytes through the MPEG frame, Xing/Info and ID3v2 header parsers, in memory.
#include "Sniff.h"

#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> all(data, size);
    if (size >= 10)
        (void)vbmp3::id3v2TagSize(all);
    for (bool whole : {false, true}) {
        const auto at = vbmp3::findMpegStream(all, whole);
        if (!at)
            continue;
        if (*at + 4 > size)
            std::abort();
        const auto header = vbmp3::parseMpegHeader(data + *at);
        if (!header || header->frameBytes <= 0 || header->channels < 1 || header->channels > 2)
            std::abort();
        (void)vbmp3::parseEncoderHeader(all.subspan(*at), *header);
    }
    return 0;
}
