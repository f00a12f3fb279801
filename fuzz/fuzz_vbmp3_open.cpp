// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a file through the library's open, with the record checked as callers see it.
#include "FuzzFile.h"
#include "vbmp3.h"

#include <cstdlib>
#include <cstring>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

bool terminated(const char (&text)[128]) {
    return std::memchr(text, 0, sizeof text) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    check(vbmp3_init() != 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file;
    const char* path = file.write(data, size);
    char pathCopy[512];
    std::snprintf(pathCopy, sizeof pathCopy, "%s", path);

    TrackInfo8 before;
    std::memset(&before, 0x5a, sizeof before);
    TrackInfo8 info = before;
    if (vbmp3_open(pathCopy, &info) == 0) {
        // A failed open leaves the record and the path as they came in.
        check(std::memcmp(&info, &before, sizeof info) == 0);
        check(std::strcmp(pathCopy, path) == 0);
        int32_t pos = -1;
        check(vbmp3_getState(&pos) == 0);
        return 0;
    }
    check(std::strcmp(pathCopy, path) == 0);
    check(terminated(info.title) && terminated(info.artist));
    check(info.sampleRate > 0 && (info.channels == 1 || info.channels == 2) && info.bitrate >= 0);
    check(info.length >= 0);
    int32_t pos = -1;
    check(vbmp3_getState(&pos) == 0 && pos == 0);
    vbmp3_close();
    return 0;
}
