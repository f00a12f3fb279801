// Any 272 bytes through the program's conversion of the decoder's record and back.
#include "TrackInfo.h"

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

    const TrackInfo first = TrackInfo::fromRecord(record);
    check(first.Title.size() == 128 && first.Text2.size() == 128);
    check(first.Length == record.Length && first.Value1 == record.Value1 &&
          first.Value2 == record.Value2 && first.Value3 == record.Value3);

    // Whatever came in, what goes back to the decoder is whole UTF-8, and a second trip
    // changes nothing.
    const TrackInfo8 out = first.toRecord();
    check(validUtf8(out.Title) && validUtf8(out.Text2));
    const TrackInfo8 again = TrackInfo::fromRecord(out).toRecord();
    check(std::memcmp(&out, &again, sizeof out) == 0);
    return 0;
}
