// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as an MP4 file through the MP4 module (FFmpeg's mov demuxer and ALAC):
// opening, decoding, mixing down and seeking.
#include "input/Mp4Plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// The module's table is fetched through this C entry point, and every open, read, seek and close
// below goes through it.
extern "C" const Vbmp3Mp4Module* vbmp3_mp4_module(void);

namespace {

constexpr size_t kMaxFramesPerRun = 1 << 18;

// The input held in place for the reader callbacks. pos stays within 0..size, because seek refuses
// anything beyond size and read never moves past the end.
struct Memory {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The library hands the module only files that start like MP4.
    if (size < 8 || std::memcmp(data + 4, "ftyp", 4) != 0)
        return 0;
    Memory memory{data, size};
    Vbmp3Mp4Reader reader{};
    reader.opaque = &memory;
    reader.size = int64_t(size);
    // Copies at most what remains after pos and returns the count, 0 at the end. For example, with
    // size 100 and pos 96, a request for 16 copies 4.
    reader.read = [](void* opaque, uint8_t* buffer, size_t bytes) {
        auto* m = static_cast<Memory*>(opaque);
        const size_t n = std::min(bytes, m->size - m->pos);
        std::memcpy(buffer, m->data + m->pos, n);
        m->pos += n;
        return n;
    };
    // Returns 0 for a negative offset or one beyond size. An offset equal to size is accepted and
    // leaves the next read empty.
    reader.seek = [](void* opaque, int64_t offset) {
        auto* m = static_cast<Memory*>(opaque);
        if (offset < 0 || uint64_t(offset) > m->size)
            return 0;
        m->pos = size_t(offset);
        return 1;
    };
    const Vbmp3Mp4Module* module = vbmp3_mp4_module();
    Vbmp3Mp4Track track{};
    // A null decoder means the bytes were refused, and the run simply ends; track is only checked
    // once open succeeds.
    Vbmp3Mp4Decoder* decoder = module->open(&reader, &track);
    if (!decoder)
        return 0;
    check(track.channels == 1 || track.channels == 2);
    check(track.rate > 0 && track.frames > 0);
    check(std::memchr(track.title, 0, sizeof track.title) != nullptr);
    std::vector<float> buf(4096 * 2);
    size_t total = 0;
    while (total < kMaxFramesPerRun) {
        const size_t n = module->read(decoder, buf.data(), 4096);
        check(n <= 4096);
        if (n == 0)
            break;
        for (size_t i = 0; i < n * size_t(track.channels); ++i)
            check(std::isfinite(buf[i]));
        total += n;
    }
    check(int64_t(total) <= track.frames);
    // The last target comes from the final two bytes, e.g. 200 last and 3 before it gives
    // 200*4099+3 = 819803. Inputs here are at least 8 bytes, so the fallback 7 is never used.
    const int64_t targets[] = {track.frames / 2, 0, track.frames, track.frames + 12345,
                               size >= 2 ? int64_t(data[size - 1]) * 4099 + data[size - 2] : 7};
    for (int64_t t : targets) {
        // The results of seek and read are ignored; the calls only have to return.
        module->seek(decoder, t);
        module->read(decoder, buf.data(), 4096);
    }
    module->close(decoder);
    return 0;
}
