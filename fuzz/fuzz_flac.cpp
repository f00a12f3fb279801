// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a FLAC stream through libFLAC: the metadata walk, the comment reader, the search
// for the last frame, decoding, mixing down, and seeks that fail and recover.
#include "FuzzFile.h"
#include "input/FlacSource.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Enough to reach a cut or damaged end of the small inputs the fuzzer makes; decoding is most of
// each run's time, so more would only slow the search.
constexpr size_t kMaxFramesPerRun = 1 << 15;

void check(bool ok) {
    if (!ok)
        std::abort();
}

size_t readSome(vbmp3::Source& source, std::vector<float>& buf) {
    const vbmp3::TrackMeta& meta = source.meta();
    size_t total = 0;
    while (total < kMaxFramesPerRun) {
        const size_t n = source.read(buf.data(), 4096);
        check(n <= 4096);
        if (n == 0)
            break;
        for (size_t i = 0; i < n * size_t(meta.channels); ++i)
            check(std::isfinite(buf[i]) && std::abs(buf[i]) <= 1.0f);
        total += n;
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file;
    auto input = vbmp3::InputFile::open(file.write(data, size));
    if (!input)
        return 0;
    auto source = vbmp3::FlacSource::open(input).source;
    if (!source)
        return 0;
    const vbmp3::TrackMeta& meta = source->meta();
    check(meta.channels == 1 || meta.channels == 2);
    check(meta.rate > 0 && meta.frames > 0);
    std::vector<float> buf(4096 * 2);
    check(int64_t(readSome(*source, buf)) <= meta.frames);
    const int64_t targets[] = {meta.frames / 2, 0, meta.frames, meta.frames + 12345,
                               size >= 2 ? int64_t(data[size - 1]) * 4099 + data[size - 2] : 7};
    for (const int64_t t : targets) {
        source->seek(t);
        source->read(buf.data(), 4096);
    }
    // Played again from the start after whatever the seeks did.
    source->seek(0);
    check(int64_t(readSome(*source, buf)) <= meta.frames);
    return 0;
}
