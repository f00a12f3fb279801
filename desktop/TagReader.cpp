// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TagReader.h"

#include "CoverArt.h"

#include <QUrl>

TagReader::TagReader(QObject* parent) : QObject(parent) {}

void TagReader::read(quint64 track, const QString& path) {
    const TrackTags tags = loader_.read(path);
    const QString folder = CoverArt::cacheFolder();
    QString cover = CoverArt::savedPicture(tags.picture, folder);
    if (!cover.isEmpty())
        CoverArt::trimCache(folder, coverCacheLimit, cover);
    else
        cover = CoverArt::pictureBeside(path);
    emit tagsRead(track, tags.album, tags.trackNumber,
                  cover.isEmpty() ? QString()
                                  : QString::fromLatin1(QUrl::fromLocalFile(cover).toEncoded()));
}
