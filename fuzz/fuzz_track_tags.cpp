// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's tag reading: TagLib behind the bounded stream, over a file of each kind the
// player offers (the first byte picks the kind, by its extension), and the ID3 frame walk.
#include "Id3Compression.h"
#include "TrackTags.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kSuffixes[] = {".mp3", ".flac", ".ogg", ".opus", ".m4a", ".aiff", ".wav"};
constexpr size_t kKinds = sizeof kSuffixes / sizeof *kSuffixes;

// One file per kind of this process's own, rewritten in place for every run.
struct KindFile {
    std::string path;
    int fd = -1;
};

KindFile& fileFor(size_t kind) {
    static KindFile files[kKinds];
    KindFile& file = files[kind];
    if (file.fd < 0) {
        const char* dir = std::getenv("TMPDIR");
        file.path =
            std::string(dir && *dir ? dir : "/tmp") + "/zemplay-fuzz-XXXXXX" + kSuffixes[kind];
        file.fd = mkstemps(file.path.data(), int(std::string(kSuffixes[kind]).size()));
        if (file.fd < 0) {
            std::perror("mkstemps");
            std::abort();
        }
    }
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    KindFile& file = fileFor(data[0] % kKinds);
    if (ftruncate(file.fd, 0) != 0 || pwrite(file.fd, data + 1, size - 1, 0) != ssize_t(size - 1))
        std::abort();
    const TrackTags tags = readTrackTags(QString::fromLocal8Bit(file.path.c_str()));
    if (tags.picture.size() > TrackTags::pictureLimit || tags.trackNumber < 0)
        std::abort();
    if (size >= 11) {
        const auto* bytes = reinterpret_cast<const char*>(data);
        id3TagHasCompressedFrame(QByteArrayView(bytes + 1, 10),
                                 QByteArrayView(bytes + 11, size - 11));
    }
    return 0;
}
