// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vbmp3 {

// A regular file opened for reading; reads by offset so several readers can share it.
class InputFile {
  public:
    // nullptr unless path names a readable, non-empty regular file; then `failure`, when given,
    // says why in a listener's words.
    static std::shared_ptr<InputFile> open(const char* path, std::string* failure = nullptr);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Size when opened; the file may shrink later, reads then come back short.
    int64_t size() const { return size_; }
    // Bytes read at offset; 0 at the end or on an error.
    size_t readAt(int64_t offset, void* buffer, size_t bytes) const;

  private:
    InputFile(int fd, int64_t size) : fd_(fd), size_(size) {}
    int fd_;
    int64_t size_;
};

// Small reads of a file served from one larger read around them: a chunk walk reads thousands of
// headers of a few bytes each, mostly close together.
class WindowedReader {
  public:
    static constexpr size_t windowBytes = 16 * 1024;

    explicit WindowedReader(const InputFile& file) : file_(file) {}
    // As InputFile::readAt.
    size_t readAt(int64_t offset, void* buffer, size_t bytes);

  private:
    const InputFile& file_;
    std::vector<unsigned char> window_;
    int64_t windowAt_ = 0;
};

// Where an lseek-style seek from pos lands in a stream of size bytes; -1 for a bad whence or a
// position before the start.
int64_t seekTarget(int64_t pos, int64_t size, int64_t offset, int whence);

// A window [begin, end) of a file with its own read position, as a stream. Decoders read it in
// pieces of a frame or a header (a length scan reads every header of the file), so small reads
// going forward are served from one larger read ahead.
struct ByteRange {
    static constexpr size_t readAhead = 16 * 1024;

    std::shared_ptr<InputFile> file;
    int64_t begin = 0;
    int64_t end = 0;
    int64_t pos = 0; // relative to begin
    std::vector<unsigned char> ahead{};
    int64_t aheadAt = 0; // where ahead starts, relative to begin

    int64_t size() const { return end - begin; }
    size_t read(void* buffer, size_t bytes);
    // Like lseek; -1 for a bad whence or a position before the start.
    int64_t seek(int64_t offset, int whence);
};

// Bytes presented in place of a file's own.
struct ByteEdit {
    int64_t offset = 0;
    std::vector<uint8_t> bytes;
};

// A stream over [0, data.end) of a file with some of its bytes replaced, for decoders that
// read through callbacks.
struct EditedBytes {
    ByteRange data;
    std::vector<ByteEdit> edits;

    size_t read(void* buffer, size_t bytes);
    int64_t seek(int64_t offset, int whence) { return data.seek(offset, whence); }
    int64_t tell() const { return data.pos; }
};

} // namespace vbmp3
