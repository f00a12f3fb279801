// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Where the desktop finds a track's cover: a file it can load by its URL.
namespace CoverArt {

// $XDG_CACHE_HOME/zemplay/covers: embedded pictures, each saved once.
QString cacheFolder();

// The picture saved in folder under the hash of its bytes (written once, atomically, and marked
// as used again when it is already there); its path,
// or empty when it is not a JPEG, PNG, GIF, WebP or BMP picture or cannot be saved.
QString savedPicture(const QByteArray& picture, const QString& folder);

// Removes the least recently saved or reused pictures in folder until the rest fit in
// limitBytes; keep (the picture in use) stays whatever its size.
void trimCache(const QString& folder, qint64 limitBytes, const QString& keep);

// cover, folder or front (in that order of preference) .jpg, .jpeg or .png in any case, beside
// the track; empty when there is none. Paths as bytes: a folder whose name is not UTF-8 is
// looked in too.
QByteArray pictureBeside(const QByteArray& trackPath);
QString pictureBeside(const QString& trackPath);

} // namespace CoverArt
