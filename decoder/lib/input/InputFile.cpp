// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vbmp3 {

namespace {

// ENOENT and ENOTDIR both mean the path leads nowhere, while EACCES and EPERM mean a refusal. Any
// other error keeps the system's own text.
std::string pathFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "no such file";
    case EACCES:
    case EPERM:
        return "no permission to read the file";
    default:
        return std::string("cannot read the file: ") + std::strerror(error);
    }
}

// Why a path that exists is not a file to read: said of what it is.
std::string kindFailure(const struct stat& st) {
    // Folders and other non-regular kinds are named; anything else is reported as empty, the only
    // regular file readable refuses.
    if (S_ISDIR(st.st_mode))
        return "a folder";
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    return "empty file";
}

bool readable(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_size > 0;
}

} // namespace

std::shared_ptr<InputFile> InputFile::open(const char* path, std::string* failure) {
    std::string why;
    // A local string stands in when no failure is given, so every branch below can write a reason.
    if (!failure)
        failure = &why;
    if (!path) {
        *failure = "no such file";
        return nullptr;
    }
    struct stat st {};
    // Checked before opening: opening a FIFO for reading would block.
    if (::stat(path, &st) != 0) {
        *failure = pathFailure(errno);
        return nullptr;
    }
    if (!readable(st)) {
        *failure = kindFailure(st);
        return nullptr;
    }
    // O_NONBLOCK in case the path was swapped for a FIFO since the check.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *failure = pathFailure(errno);
        return nullptr;
    }
    // The check is repeated on the descriptor itself, since the path may name something else by
    // now.
    if (::fstat(fd, &st) != 0 || !readable(st)) {
        *failure = kindFailure(st);
        ::close(fd);
        return nullptr;
    }
    // The object is made with new because the constructor is private. It takes the descriptor and
    // the size fstat saw, and closes the descriptor when destroyed.
    return std::shared_ptr<InputFile>(new InputFile(fd, st.st_size));
}

InputFile::~InputFile() {
    ::close(fd_);
}

// pread may return fewer bytes than asked, so reading goes on until all bytes are in, the file
// ends (0) or an error comes. EINTR is retried, and the count returned may be short.
size_t InputFile::readAt(int64_t offset, void* buffer, size_t bytes) const {
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, bytes - done,
                                  off_t(offset + int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

size_t WindowedReader::readAt(int64_t offset, void* buffer, size_t bytes) {
    // Reads larger than the window, or at a negative offset, go straight to the file.
    if (bytes > windowBytes || offset < 0)
        return file_.readAt(offset, buffer, bytes);
    // The window is refilled at offset whenever the request is not wholly inside it, and shrinks
    // to what was read near the end. With 16384 bytes held from 0, a read of 8 bytes at 16380
    // misses and refills from 16380.
    if (offset < windowAt_ || offset + int64_t(bytes) > windowAt_ + int64_t(window_.size())) {
        window_.resize(windowBytes);
        window_.resize(file_.readAt(offset, window_.data(), window_.size()));
        windowAt_ = offset;
    }
    // Copies what the window holds of the request; none when the file ends at or before offset.
    const size_t got = size_t(
        std::clamp<int64_t>(windowAt_ + int64_t(window_.size()) - offset, 0, int64_t(bytes)));
    std::copy_n(window_.begin() + std::ptrdiff_t(offset - windowAt_), got,
                static_cast<unsigned char*>(buffer));
    return got;
}

size_t ByteRange::read(void* buffer, size_t bytes) {
    // Reads never pass the range's end; left is zero once pos has been sought beyond it.
    const int64_t left = std::max<int64_t>(0, size() - pos);
    const size_t want = size_t(std::min<int64_t>(left, int64_t(bytes)));
    auto* out = static_cast<unsigned char*>(buffer);
    // A read of at least readAhead bytes goes straight to the file and leaves ahead as it was.
    if (want >= readAhead) {
        const size_t got = file->readAt(begin + pos, out, want);
        pos += int64_t(got);
        return got;
    }
    size_t done = 0;
    while (done < want) {
        const int64_t at = pos + int64_t(done);
        // The buffer is refilled at the current spot when it does not hold it, with no more than
        // the range has left.
        if (at < aheadAt || at >= aheadAt + int64_t(ahead.size())) {
            ahead.resize(size_t(std::min<int64_t>(int64_t(readAhead), size() - at)));
            ahead.resize(file->readAt(begin + at, ahead.data(), ahead.size()));
            aheadAt = at;
            if (ahead.empty())
                break; // the file is shorter now than when it was opened
        }
        // Copies as much as the buffer holds from there; the loop refills it for the rest.
        const size_t from = size_t(at - aheadAt);
        const size_t n = std::min(want - done, ahead.size() - from);
        std::copy_n(ahead.begin() + std::ptrdiff_t(from), n, out + done);
        done += n;
    }
    pos += int64_t(done);
    return done;
}

// SEEK_SET counts from 0, SEEK_CUR from pos and SEEK_END from size, and a target past size is
// allowed. For example, pos 10 with offset -20 and SEEK_CUR gives -1.
int64_t seekTarget(int64_t pos, int64_t size, int64_t offset, int whence) {
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = pos;
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return -1;
    return base + offset < 0 ? -1 : base + offset;
}

int64_t ByteRange::seek(int64_t offset, int whence) {
    const int64_t to = seekTarget(pos, size(), offset, whence);
    if (to < 0)
        return -1;
    // Going back reads the file anew: it may have changed or gone since.
    if (to < pos)
        ahead.clear();
    pos = to;
    return pos;
}

size_t EditedBytes::read(void* buffer, size_t bytes) {
    // The position is taken before reading, since read moves it.
    const int64_t from = data.pos;
    const size_t got = data.read(buffer, bytes);
    auto* out = static_cast<uint8_t*>(buffer);
    // Each edit's byte interval is intersected with what was just read and copied over it, and
    // where edits overlap the later one wins. An edit of 4 bytes at 4 and a read of 6 bytes from 6
    // give lo 6 and hi 8, copying edit bytes 2 and 3 to out[0] and out[1].
    for (const ByteEdit& e : edits) {
        const int64_t lo = std::max(from, e.offset);
        const int64_t hi = std::min(from + int64_t(got), e.offset + int64_t(e.bytes.size()));
        if (lo < hi)
            std::copy(e.bytes.begin() + (lo - e.offset), e.bytes.begin() + (hi - e.offset),
                      out + (lo - from));
    }
    return got;
}

} // namespace vbmp3
