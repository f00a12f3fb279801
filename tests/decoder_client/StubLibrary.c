// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
/* A stand-in for the decoder library that logs each call, to check how the loader binds. */
#include "vbmp3.h"

#include <stdio.h>

#ifndef STUB_VERSION
// 142 unless the build defines another value, which is how a library of another interface version
// is made from this same source.
#define STUB_VERSION 142
#endif

// Holds only the most recent call. snprintf cuts anything past 63 characters, such as a long path.
static char lastCall[64];

// Exported so that tests can read the log through dlsym.
VBMP3_API const char* stub_lastCall(void) {
    return lastCall;
}

VBMP3_API int16_t vbmp3_init(void) {
    snprintf(lastCall, sizeof lastCall, "init");
    return 7;
}
VBMP3_API void vbmp3_free(void) {
    snprintf(lastCall, sizeof lastCall, "free");
}
VBMP3_API int16_t vbmp3_open(char* path, TrackInfo8* info) {
    snprintf(lastCall, sizeof lastCall, "open %s", path);
    // info must point to a record; the caller's length is set to 55 as a marker.
    info->length = 55;
    return 11;
}
VBMP3_API void vbmp3_close(void) {
    snprintf(lastCall, sizeof lastCall, "close");
}
VBMP3_API int16_t vbmp3_play(void) {
    snprintf(lastCall, sizeof lastCall, "play");
    return 21;
}
VBMP3_API int16_t vbmp3_stop(void) {
    snprintf(lastCall, sizeof lastCall, "stop");
    return 22;
}
VBMP3_API int16_t vbmp3_pause(void) {
    snprintf(lastCall, sizeof lastCall, "pause");
    return 23;
}
VBMP3_API int16_t vbmp3_restart(void) {
    snprintf(lastCall, sizeof lastCall, "restart");
    return 24;
}
VBMP3_API int32_t vbmp3_getState(int32_t* pos) {
    snprintf(lastCall, sizeof lastCall, "getState");
    *pos = 33;
    return 2;
}
VBMP3_API void vbmp3_seek(int32_t pos) {
    snprintf(lastCall, sizeof lastCall, "seek %d", pos);
}
VBMP3_API void vbmp3_setVolume(int32_t left, int32_t right) {
    snprintf(lastCall, sizeof lastCall, "setVolume %d %d", left, right);
}
VBMP3_API void vbmp3_getVolume(int32_t* left, int32_t* right) {
    snprintf(lastCall, sizeof lastCall, "getVolume");
    *left = 12;
    *right = 34;
}
VBMP3_API void vbmp3_getSpectrum(int32_t* specA, int32_t* specB) {
    snprintf(lastCall, sizeof lastCall, "getSpectrum");
    // Always writes 256 values to each array, so callers must provide at least that many.
    for (int i = 0; i < 256; ++i) {
        specA[i] = 9;
        specB[i] = 8;
    }
}
VBMP3_API void vbmp3_setFftWindow(int32_t kind) {
    snprintf(lastCall, sizeof lastCall, "setFftWindow %d", kind);
}
#ifndef STUB_WITHOUT_TIMING
// Left out when STUB_WITHOUT_TIMING is defined, which yields a library the loader must refuse for
// lacking vbmp3_getTiming.
VBMP3_API int32_t vbmp3_getTiming(int64_t* heardFrame, int64_t* lengthFrames, int32_t* rate) {
    snprintf(lastCall, sizeof lastCall, "getTiming");
    *heardFrame = 66150;
    *lengthFrames = 5000000000LL;
    *rate = 44100;
    return 1;
}
#endif
#ifndef STUB_WITHOUT_VERSION
VBMP3_API int32_t vbmp3_getVersion(void) {
    snprintf(lastCall, sizeof lastCall, "getVersion");
    return STUB_VERSION;
}
#endif
#ifndef STUB_WITHOUT_OPEN_FAILURE
VBMP3_API int32_t vbmp3_getOpenFailure(char* text, int32_t size) {
    snprintf(lastCall, sizeof lastCall, "getOpenFailure");
    // Returns the whole text's length, not what fit. With size 4 it writes "not" and returns 30,
    // mirroring snprintf.
    return (int32_t)snprintf(text, (size_t)size, "not a sound file: a JPEG image");
}
#endif
