// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackDetails.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype TextBytes = 128;

// Cuts at a character boundary so the decoder never sees half a UTF-8 sequence; the record
// was zeroed, so the rest of the field is NUL padding.
void putText(char (&field)[TextBytes], const QString& text) {
    QByteArray bytes = text.toUtf8();
    qsizetype n = std::min(bytes.size(), TextBytes);
    if (n < bytes.size()) {
        while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, bytes.constData(), size_t(n));
}

// All 128 bytes are converted, NULs included; invalid bytes become U+FFFD.
QString getText(const char (&field)[TextBytes]) {
    QString text = QString::fromUtf8(field, TextBytes);
    if (text.size() < TextBytes)
        text.append(QString(TextBytes - text.size(), QChar(0)));
    return text.left(TextBytes);
}

} // namespace

TrackInfo8 TrackDetails::toRecord() const {
    TrackInfo8 record{};
    putText(record.title, title);
    putText(record.artist, artist);
    record.sampleRate = sampleRate;
    record.channels = channels;
    record.bitrate = bitrate;
    record.length = length;
    return record;
}

TrackDetails TrackDetails::fromRecord(const TrackInfo8& record) {
    TrackDetails details;
    details.title = getText(record.title);
    details.artist = getText(record.artist);
    details.sampleRate = record.sampleRate;
    details.channels = record.channels;
    details.bitrate = record.bitrate;
    details.length = record.length;
    return details;
}
