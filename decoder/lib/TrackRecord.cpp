// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackRecord.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vbmp3 {

void copyText(std::string_view text, char (&field)[128]) {
    size_t n = std::min(text.size(), sizeof field - 1);
    // Never end inside a multi-byte character: step back over continuation bytes.
    if (n < text.size()) {
        // text[n] is the first byte left out; if it continues a character, the cut moves back to
        // that character's lead byte, dropping the character whole.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    // Zeroing the whole field leaves it NUL-terminated with no bytes of an earlier value.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), n);
}

int32_t lengthSeconds(const TrackMeta& meta) {
    if (meta.rate <= 0 || meta.frames <= 0)
        return 0;
    // 10,000,000 frames at 44100 Hz give 226 seconds.
    return static_cast<int32_t>(
        std::min<int64_t>(meta.frames / meta.rate, std::numeric_limits<int32_t>::max()));
}

void fillTrackInfo(const TrackMeta& meta, TrackInfo8& info) {
    copyText(meta.title, info.title);
    copyText(meta.artist, info.artist);
    info.sampleRate = meta.rate;
    info.channels = meta.channels;
    info.bitrate = meta.bitrateKbps;
    info.length = lengthSeconds(meta);
}

} // namespace vbmp3
