// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as an AIFF file through libsndfile, and as Ogg Vorbis through
// libvorbisfile: opening, decoding, mixing down and seeking.
#include "FuzzFile.h"
#include "input/SndfileSource.h"
#include "input/VorbisSource.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// This caps the frames read per source, so a long stream still ends the run.
constexpr size_t kMaxFramesPerRun = 1 << 18;

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Both decoders share these checks: the metadata bounds, a bounded read with every sample finite
// and within -1..1, then five seeks, each followed by one read.
void exercise(vbmp3::Source& source, const uint8_t* data, size_t size) {
    const vbmp3::TrackMeta& meta = source.meta();
    check(meta.channels == 1 || meta.channels == 2);
    check(meta.rate > 0 && meta.frames > 0);
    std::vector<float> buf(4096 * 2);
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
    // A source never yields more frames than its metadata announced.
    check(int64_t(total) <= meta.frames);
    const int64_t targets[] = {meta.frames / 2, 0, meta.frames, meta.frames + 12345,
                               size >= 2 ? int64_t(data[size - 1]) * 4099 + data[size - 2] : 7};
    for (int64_t t : targets) {
        source.seek(t);
        source.read(buf.data(), 4096);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One file serves every run, so both decoders read the same bytes under one path.
    static FuzzFile file;
    const char* path = file.write(data, size);
    // The list holds one kind, and each pass opens an input of its own.
    for (const auto kind : {vbmp3::SndfileKind::Aiff}) {
        auto input = vbmp3::InputFile::open(path);
        if (!input)
            return 0;
        // libsndfile is given a byte range that spans the whole file, from 0 to its size.
        auto bytes = std::make_unique<vbmp3::SndfileBytes>();
        bytes->data = vbmp3::ByteRange{input, 0, input->size()};
        if (auto source = vbmp3::SndfileSource::open(std::move(bytes), kind))
            exercise(*source, data, size);
    }
    // The same bytes are then tried as Ogg Vorbis, through a separate input.
    if (auto vorbis = vbmp3::VorbisSource::open(vbmp3::InputFile::open(path)))
        exercise(*vorbis, data, size);
    return 0;
}
