// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any bytes as an MP4 file through our own reader: the box walk and its sample table, then AAC
// as it plays through libfaad2, read, sought and read again.
#include "FuzzFile.h"
#include "input/AacSource.h"
#include "input/Mp4Reader.h"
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
    vbmp3::Mp4ReadResult result = vbmp3::readMp4(*input);
    check(result.track.has_value() == (result.refusal == vbmp3::Mp4Refusal::None));
    if (!result.track)
        return 0;
    // Every sample inside the file, all of them together no more than it holds.
    int64_t bytes = 0;
    for (const vbmp3::Mp4Sample& s : result.track->samples) {
        check(s.size > 0 && s.offset >= 0 && s.offset + int64_t(s.size) <= int64_t(size));
        bytes += s.size;
    }
    check(bytes <= int64_t(size));
    check(vbmp3::isValidUtf8(result.track->tags.text.title) &&
          vbmp3::isValidUtf8(result.track->tags.text.artist));
    if (result.track->codec != vbmp3::Mp4Codec::Aac)
        return 0;

    auto source = vbmp3::openAacSource(input, std::move(*result.track));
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
