// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes through the MPEG frame, Xing/Info, ID3v2 and file signature parsers, in memory.
#include "input/Id3Tags.h"
#include "input/Sniff.h"
#include "input/Text.h"

#include <cstdlib>
#include <span>

// Every parser works on the same span in memory. Results are thrown away except where a bound is
// checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> all(data, size);
    // The tag size is only asked for when a full ten-byte header is present.
    if (size >= 10)
        (void)vbmp3::id3v2TagSize(all);
    (void)vbmp3::otherFormatName(all);
    const vbmp3::TagText tags = vbmp3::parseId3v2(all);
    if (!vbmp3::isValidUtf8(tags.title) || !vbmp3::isValidUtf8(tags.artist))
        std::abort();
    // The stream search runs with both values of its flag. Each offset it finds must leave room
    // for a four-byte header, which must parse with one or two channels and a positive frame size
    // unless it is free format.
    for (bool whole : {false, true}) {
        const auto at = vbmp3::findMpegStream(all, whole);
        if (!at)
            continue;
        if (*at + 4 > size)
            std::abort();
        const auto header = vbmp3::parseMpegHeader(data + *at);
        if (!header || (header->frameBytes <= 0 && !header->freeFormat) || header->channels < 1 ||
            header->channels > 2)
            std::abort();
        // The later parsers see the frame from its offset to the end of the input.
        const auto frame = all.subspan(*at);
        (void)vbmp3::parseEncoderHeader(frame, *header);
        (void)vbmp3::isEncoderHeaderFrame(frame, *header);
        (void)vbmp3::layer3MainDataBegin(frame, *header);
    }
    return 0;
}
