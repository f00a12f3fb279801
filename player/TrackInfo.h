#pragma once

#include "vbmp3.h"

#include <QString>
#include <cstdint>

// The program's copy of the record the decoder fills at open. Texts hold exactly 128
// characters, as the 8-bit form does; a title may end early at a NUL.
struct TrackInfo {
    QString Title = QString(128, QChar(0));
    QString Text2 = QString(128, QChar(0));
    int32_t Value1 = 0;
    int32_t Value2 = 0;
    int32_t Value3 = 0;
    int32_t Length = 0;

    TrackInfo8 toRecord() const;
    static TrackInfo fromRecord(const TrackInfo8& record);
};
