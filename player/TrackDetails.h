// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vbmp3.h"

#include <QString>
#include <cstdint>

// What the library reported about the open track. The texts hold exactly 128 characters, as the
// library's record does; a title may end early at a NUL.
struct TrackDetails {
    QString title = QString(128, QChar(0));
    QString artist = QString(128, QChar(0));
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t bitrate = 0;
    int32_t length = 0; // in the library's position unit

    TrackInfo8 toRecord() const;
    static TrackDetails fromRecord(const TrackInfo8& record);
};
