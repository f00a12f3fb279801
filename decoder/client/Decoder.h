// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vbmp3.h"

#include <cstdint>

// The program's view of the decoder library: the same operations, so the window can be driven
// by the real library or by a scripted fake in tests.
class Decoder {
  public:
    virtual ~Decoder() = default;

    virtual int16_t init() = 0;
    virtual void free() = 0;
    virtual int16_t open(char* path, TrackInfo8* info) = 0;
    virtual void close() = 0;
    virtual int16_t play() = 0;
    virtual int16_t stop() = 0;
    virtual int16_t pause() = 0;
    virtual int16_t restart() = 0;
    virtual int32_t getState(int32_t* pos) = 0;
    virtual void seek(int32_t pos) = 0;
    virtual void setVolume(int32_t left, int32_t right) = 0;
    virtual void getVolume(int32_t* left, int32_t* right) = 0;
    virtual void getSpectrum(int32_t* specA, int32_t* specB) = 0;
    virtual void setFftWindow(int32_t kind) = 0;
    virtual int32_t getVersion() = 0;
    virtual int32_t getTiming(int64_t* heardFrame, int64_t* lengthFrames, int32_t* rate) = 0;
    // VBMP3_OPTION_* flags. Returns 0 when the library is older than the call and has not taken
    // them; it then plays each track straight through once with no gain.
    virtual int16_t setPlaybackOptions(int32_t flags) = 0;
    // Why the last open failed, as vbmp3_getOpenFailure words it; an older library without the
    // call leaves the text empty and returns 0.
    virtual int32_t getOpenFailure(char* text, int32_t size) = 0;
};
