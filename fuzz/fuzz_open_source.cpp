// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a file through recognition, decoding and seeking.
#include "FuzzFile.h"
#include "input/Source.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Enough decoding per input to reach deep into a stream without making runs slow.
constexpr size_t kMaxFramesPerRun = 1 << 20;

void check(bool ok) {
    if (!ok)
        std::abort();
}

size_t readSome(vbmp3::Source& source, int channels, size_t limit) {
    std::vector<float> buf(size_t(4096) * size_t(channels));
    size_t total = 0;
    while (total < limit) {
        const size_t n = source.read(buf.data(), 4096);
        check(n <= 4096);
        if (n == 0)
            break;
        for (size_t i = 0; i < n * size_t(channels); ++i)
            check(std::isfinite(buf[i]));
        total += n;
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file;
    auto source = vbmp3::openSource(file.write(data, size));
    if (!source)
        return 0;
    const vbmp3::TrackMeta& meta = source->meta();
    check(meta.channels == 1 || meta.channels == 2);
    check(meta.rate > 0);
    check(meta.frames >= 0);
    const size_t decoded = readSome(*source, meta.channels, kMaxFramesPerRun);
    if (decoded < kMaxFramesPerRun)
        check(int64_t(decoded) <= meta.frames + 1152 * 4);
    // Seek targets taken from the input's last bytes: start, middle, end, past the end.
    const int64_t targets[] = {meta.frames / 2, 0, meta.frames, meta.frames + 12345,
                               size >= 2 ? int64_t(data[size - 1]) * 4099 + data[size - 2] : 7};
    for (int64_t t : targets) {
        source->seek(t);
        readSome(*source, meta.channels, 8192);
    }
    return 0;
}
