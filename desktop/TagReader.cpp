// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TagReader.h"

#include "CoverArt.h"

#include <QFile>

TagReader::TagReader(QObject* parent) : QObject(parent) {}

// Answers on the calling thread: the module's read may be empty, and then no picture is saved and
// only a picture beside the file can give the cover.
void TagReader::read(quint64 track, const QByteArray& path) {
    const TrackTags tags = loader_.read(path);
    const QString folder = CoverArt::cacheFolder();
    const QString saved = CoverArt::savedPicture(tags.picture, folder);
    QByteArray cover;
    // A saved picture triggers a cache trim to coverCacheLimit, with the new picture passed along.
    if (!saved.isEmpty()) {
        CoverArt::trimCache(folder, coverCacheLimit, saved);
        cover = QFile::encodeName(saved);
    } else {
        cover = CoverArt::pictureBeside(path);
    }
    emit tagsRead(track, tags.album, tags.trackNumber, cover);
}
