#pragma once

#include "TrackInfo.h"

#include <QString>
#include <cstdint>

// Everything the window remembers between two events. Truth fields hold -1 or 0.
struct PlayerState {
    int16_t bOpened = 0; // raw result of the last open; tested only for zero
    int16_t bRepeat = 0;
    int16_t bSeekApply = -1;
    int16_t bSeekFollow = -1;
    int16_t bAnalyzer = 0;
    QString sFileName;
    TrackInfo tInfo;
    int32_t lPos = 0;
    int16_t iDancerX = 8;
    int16_t iDancerY = 50;
    int16_t iDancerFrame = 0;
    int16_t iDancerJitter = 0;
};
