// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as an Ogg Opus file through libopusfile, and the page walks that repair and
// measure Ogg streams: opening, decoding chained links, mixing down and seeking.
#include "FuzzFile.h"
#include "input/OggPages.h"
#include "input/OpusSource.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kMaxFramesPerRun = 1 << 18;

void check(bool ok) {
    if (!ok)
        std::abort();
}

void exercise(vbmp3::Source& source, const uint8_t* data, size_t size) {
    const vbmp3::TrackMeta& meta = source.meta();
    check(meta.channels == 1 || meta.channels == 2);
    check(meta.rate == 48000 && meta.frames > 0);
    std::vector<float> buf(4096 * 2);
    size_t total = 0;
    for (int pass = 0; pass < 2; ++pass) {
        while (total < kMaxFramesPerRun * size_t(pass + 1)) {
            const size_t n = source.read(buf.data(), 4096);
            check(n <= 4096);
            if (n == 0)
                break;
            for (size_t i = 0; i < n * size_t(meta.channels); ++i)
                check(std::isfinite(buf[i]) && std::abs(buf[i]) <= 1.0f);
            total += n;
        }
        // Played again from the start, as repeat does.
        source.seek(0);
    }
    const int64_t targets[] = {meta.frames / 2, 0, meta.frames, meta.frames + 12345,
                               size >= 2 ? int64_t(data[size - 1]) * 4099 + data[size - 2] : 7};
    for (int64_t t : targets) {
        source.seek(t);
        check(source.read(buf.data(), 4096) <= 4096);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file;
    const char* path = file.write(data, size);
    auto input = vbmp3::InputFile::open(path);
    if (!input)
        return 0;
    vbmp3::readOggTail(*input, input->size()).believable(5760);
    vbmp3::oggLinksEnd(*input, input->size(), "OpusHead");
    const uint8_t empty[16] = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
    vbmp3::blankCommentPacket(*input, input->size(), "OpusHead", empty);
    if (auto source = vbmp3::OpusSource::open(input))
        exercise(*source, data, size);
    return 0;
}
