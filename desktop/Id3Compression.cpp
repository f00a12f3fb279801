// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Id3Compression.h"

#include <QByteArray>
#include <QtEndian>

namespace {

quint32 bigEndian(QByteArrayView bytes, qsizetype at) {
    return qFromBigEndian<quint32>(bytes.data() + at);
}

quint32 syncSafe(QByteArrayView bytes, qsizetype at) {
    quint32 value = 0;
    for (qsizetype i = at; i < at + 4; ++i)
        value = (value << 7) | (quint8(bytes[i]) & 0x7f);
    return value;
}

bool isFrameId(QByteArrayView bytes, qsizetype at) {
    if (at < 0 || at + 4 > bytes.size())
        return false;
    for (qsizetype i = at; i < at + 4; ++i) {
        const char c = bytes[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

} // namespace

bool id3TagHasCompressedFrame(QByteArrayView header, QByteArrayView body) {
    if (header.size() != 10 || !header.startsWith("ID3"))
        return false;
    const int version = header[3];
    const quint8 flags = quint8(header[5]);
    if (version != 3 && version != 4)
        return false; // 2.2 frames have no compression of their own
    // A 2.3 tag may be unsynchronised as a whole: its frames are read after undoing that.
    QByteArray undone;
    if (version == 3 && (flags & 0x80)) {
        undone = body.toByteArray().replace(QByteArray("\xff\x00", 2), QByteArray("\xff", 1));
        body = undone;
    }
    qsizetype at = 0;
    if (flags & 0x40) { // an extended header first
        if (body.size() < 4)
            return false;
        at = version == 3 ? qsizetype(bigEndian(body, 0)) + 4 : qsizetype(syncSafe(body, 0));
    }
    while (at >= 0 && at + 10 <= body.size() && body[at] != '\0') {
        qsizetype size = version == 3 ? bigEndian(body, at + 4) : syncSafe(body, at + 4);
        // As TagLib reads them: some writers put 2.3-style sizes in 2.4 tags.
        if (version == 4 && !isFrameId(body, at + 10 + size) &&
            isFrameId(body, at + 10 + qsizetype(bigEndian(body, at + 4))))
            size = bigEndian(body, at + 4);
        const quint8 format = quint8(body[at + 9]);
        if (version == 3 ? (format & 0x80) : (format & 0x08))
            return true;
        at += 10 + size;
    }
    return false;
}

qsizetype id3BodySize(QByteArrayView header) {
    if (header.size() != 10 || !header.startsWith("ID3"))
        return -1;
    return qsizetype(syncSafe(header, 6));
}
