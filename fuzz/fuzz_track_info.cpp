// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Any 272 bytes through the program's conversion of the decoder's record and back.
#include "TrackDetails.h"

#include <QStringDecoder>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

bool validUtf8(const char (&field)[128]) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(QByteArrayView(field, 128)).operator QString();
    return !decoder.hasError();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TrackInfo8 record{};
    std::memcpy(&record, data, std::min(size, sizeof record));

    const TrackDetails first = TrackDetails::fromRecord(record);
    check(first.title.size() == 128 && first.artist.size() == 128);
    check(first.length == record.length && first.sampleRate == record.sampleRate &&
          first.channels == record.channels && first.bitrate == record.bitrate);

    // Whatever came in, what goes back to the decoder is whole UTF-8, and a second trip
    // changes nothing.
    const TrackInfo8 out = first.toRecord();
    check(validUtf8(out.title) && validUtf8(out.artist));
    const TrackInfo8 again = TrackDetails::fromRecord(out).toRecord();
    check(std::memcmp(&out, &again, sizeof out) == 0);
    return 0;
}
