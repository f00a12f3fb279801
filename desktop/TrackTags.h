// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// What the desktop shows of a track beside the library's title and artist.
struct TrackTags {
    QString album;
    int trackNumber = 0; // 0: none
    // The embedded front cover (else the first picture), as stored; empty when there is none,
    // it is larger than pictureLimit, or the tags were cut short.
    QByteArray picture;

    // Larger pictures are not taken: no cover is that large, and a client would choke on it.
    static constexpr qsizetype pictureLimit = 16 << 20;
};

// Reads the tags only (no audio is decoded), and never more of the file than a few pictures'
// worth, whatever its headers claim. A file TagLib does not know gives empty tags. The path is
// the file's name as bytes, so a name that is not UTF-8 is read too.
TrackTags readTrackTags(const QByteArray& path);
TrackTags readTrackTags(const QString& path);
