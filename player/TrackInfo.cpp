#include "TrackInfo.h"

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

TrackInfo8 TrackInfo::toRecord() const {
    TrackInfo8 record{};
    putText(record.Title, Title);
    putText(record.Text2, Text2);
    record.Value1 = Value1;
    record.Value2 = Value2;
    record.Value3 = Value3;
    record.Length = Length;
    return record;
}

TrackInfo TrackInfo::fromRecord(const TrackInfo8& record) {
    TrackInfo info;
    info.Title = getText(record.Title);
    info.Text2 = getText(record.Text2);
    info.Value1 = record.Value1;
    info.Value2 = record.Value2;
    info.Value3 = record.Value3;
    info.Length = record.Length;
    return info;
}
