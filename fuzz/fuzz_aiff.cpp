// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any bytes as an AIFF or AIFF-C file: the chunk walk, then the file as it plays (our own PCM
// path, or libsndfile behind the header the walk writes), read, sought and read again.
#include "FuzzFile.h"
#include "input/AiffReader.h"
#include "input/AiffSource.h"
#include "input/Text.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kMaxFramesPerRun = 1 << 18;

void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file;
    const char* path = file.write(data, size);
    auto input = vbmp3::InputFile::open(path);
    if (!input)
        return 0;
    vbmp3::AiffInfo info;
    if (!vbmp3::readAiff(*input, info))
        return 0;
    // The sound never reaches outside the file, and the tags are UTF-8.
    const auto fileSize = int64_t(size);
    check(info.soundBegin < 0 ||
          (info.soundBegin <= info.soundEnd && info.soundEnd <= fileSize && info.soundBegin >= 0));
    check(vbmp3::isValidUtf8(info.tags.text.title) && vbmp3::isValidUtf8(info.tags.text.artist));

    auto source = vbmp3::openAiffSource(input);
    if (!source)
        return 0;
    const vbmp3::TrackMeta& meta = source->meta();
    check(meta.channels == 1 || meta.channels == 2);
    check(meta.rate > 0 && meta.frames > 0);
    std::vector<float> buf(4096 * 2);
    size_t total = 0;
    while (total < kMaxFramesPerRun) {
        const size_t n = source->read(buf.data(), 4096);
        check(n <= 4096);
        if (n == 0)
            break;
        for (size_t i = 0; i < n * size_t(meta.channels); ++i)
            check(std::isfinite(buf[i]) && std::abs(buf[i]) <= 1.0f);
        total += n;
    }
    check(int64_t(total) <= meta.frames);
    const int64_t targets[] = {meta.frames / 2, 0, meta.frames, meta.frames + 12345,
                               size >= 2 ? int64_t(data[size - 1]) * 4099 + data[size - 2] : 7};
    for (const int64_t t : targets) {
        source->seek(t);
        source->read(buf.data(), 4096);
    }
    return 0;
}
