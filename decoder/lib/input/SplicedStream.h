// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "InputFile.h"
#include "MpegStreamMap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vbmp3 {

// The segments of a stream map read as one stream, with its patches applied: what the MPEG
// decoder sees, so garbage never reaches it.
class SplicedStream {
  public:
    SplicedStream(std::shared_ptr<InputFile> file, const MpegStreamMap& map);

    int64_t size() const { return size_; }
    size_t read(void* buffer, size_t bytes);
    // Like lseek; -1 for a bad whence or a position before the start.
    int64_t seek(int64_t offset, int whence);

  private:
    struct Piece {
        int64_t at;    // offset in this stream
        int64_t begin; // file offsets
        int64_t end;
    };
    void applyPatches(unsigned char* out, int64_t fileBegin, size_t bytes) const;

    ByteRange file_;
    std::vector<Piece> pieces_;
    std::vector<MpegPatch> patches_; // by file offset
    int64_t size_ = 0;
    int64_t pos_ = 0;
};

} // namespace vbmp3
