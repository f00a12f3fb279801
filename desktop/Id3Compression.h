// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

// Whether an ID3v2.3 or 2.4 tag (its 10-byte header and the body that follows) holds a
// zlib-compressed frame. TagLib inflates such a frame with no bound: a tag of a few hundred
// kilobytes becomes gigabytes and minutes of work, so a tag with one is not handed to it.
bool id3TagHasCompressedFrame(QByteArrayView header, QByteArrayView body);

// The size of the body after an ID3v2 tag header; -1 when this is no such header.
qsizetype id3BodySize(QByteArrayView header);
