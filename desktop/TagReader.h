// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TrackTagsLoader.h"

#include <QObject>
#include <QString>

// Reads what the desktop shows beside the title (album, track number, cover) on a thread of its
// own: TagLib may read tens of megabytes of picture, which the window and a D-Bus property read
// must not wait for. Each request is answered once, in order, with the number it came with.
class TagReader : public QObject {
    Q_OBJECT

  public:
    // The cover cache is trimmed to this, oldest pictures first.
    static constexpr qint64 coverCacheLimit = 50 * 1024 * 1024;

    explicit TagReader(QObject* parent = nullptr);

  public slots:
    // The path is the file's name as bytes: a name that is not UTF-8 gets its tags too.
    void read(quint64 track, const QByteArray& path);

  signals:
    // coverPath empty when the track has no picture in its tags or beside it.
    void tagsRead(quint64 track, const QString& album, int trackNumber,
                  const QByteArray& coverPath);

  private:
    TrackTagsLoader loader_;
};
