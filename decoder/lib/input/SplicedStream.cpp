// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SplicedStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vbmp3 {

// The pieces are laid end to end in the order the map lists its segments, and size_ is their
// total; for example, segments [10, 50) and [80, 100) give pieces at 0 and 40 and a size of 60.
SplicedStream::SplicedStream(std::shared_ptr<InputFile> file, const MpegStreamMap& map)
    : patches_(map.patches) {
    const int64_t fileSize = file->size();
    file_ = ByteRange{std::move(file), 0, fileSize};
    pieces_.reserve(map.segments.size());
    for (const MpegSegment& seg : map.segments) {
        pieces_.push_back({size_, seg.begin, seg.end});
        size_ += seg.end - seg.begin;
    }
    // Sorted by file offset so that applyPatches can binary-search for the first patch whose bytes
    // reach a read's start.
    std::sort(patches_.begin(), patches_.end(),
              [](const MpegPatch& a, const MpegPatch& b) { return a.at < b.at; });
}

void SplicedStream::applyPatches(unsigned char* out, int64_t fileBegin, size_t bytes) const {
    const int64_t fileEnd = fileBegin + int64_t(bytes);
    auto it = std::lower_bound(patches_.begin(), patches_.end(), fileBegin,
                               [](const MpegPatch& p, int64_t at) { return p.at + p.bytes <= at; });
    for (; it != patches_.end() && it->at < fileEnd; ++it) {
        const int64_t from = std::max(it->at, fileBegin);
        const int64_t to = std::min(it->at + it->bytes, fileEnd);
        for (int64_t at = from; at < to; ++at) {
            const int64_t i = at - it->at;
            // The value goes big-endian into a patch's first four bytes, and any further bytes
            // become zero: a value of 0x11223344 over six bytes writes 11 22 33 44 00 00, clipped
            // to the part inside this read.
            out[at - fileBegin] = i < 4 ? uint8_t(it->value >> (8 * (3 - i))) : 0;
        }
    }
}

size_t SplicedStream::read(void* buffer, size_t bytes) {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    // The piece holding pos_ is the last one starting at or before it; in the example above, pos_
    // 45 lands in the piece at 40, so the read starts at file offset 85.
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), pos_,
                                  [](int64_t at, const Piece& p) { return at < p.at; });
    if (piece != pieces_.begin())
        --piece;
    while (done < bytes && pos_ < size_ && piece != pieces_.end()) {
        const int64_t into = pos_ - piece->at;
        const int64_t fileAt = piece->begin + into;
        const size_t want = size_t(std::min<int64_t>(int64_t(bytes - done), piece->end - fileAt));
        // The file is only repositioned when the previous read did not already leave it at this
        // offset.
        if (file_.pos != fileAt)
            file_.seek(fileAt, SEEK_SET);
        const size_t got = file_.read(out + done, want);
        applyPatches(out + done, fileAt, got);
        done += got;
        pos_ += int64_t(got);
        if (got < want)
            break; // the file is shorter now than when it was opened
        ++piece;
    }
    return done;
}

int64_t SplicedStream::seek(int64_t offset, int whence) {
    // A negative target leaves the position where it was.
    const int64_t to = seekTarget(pos_, size_, offset, whence);
    if (to >= 0)
        pos_ = to;
    return to;
}

} // namespace vbmp3
