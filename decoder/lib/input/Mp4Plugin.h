// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The contract between libvbmp3 and its MP4 module (libvbmp3-mp4.so), which holds everything
// that needs FFmpeg so that FFmpeg is loaded only when an ALAC file is opened. Plain C: the two
// are built together, but the module is found and loaded at run time.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The file, as the library opened it: the module never opens anything itself.
typedef struct Vbmp3Mp4Reader {
    void* opaque;
    // Bytes read into buffer, 0 at the end.
    size_t (*read)(void* opaque, uint8_t* buffer, size_t bytes);
    // To an absolute offset; false when it is outside the file.
    int (*seek)(void* opaque, int64_t offset);
    int64_t size;
} Vbmp3Mp4Reader;

typedef struct Vbmp3Mp4Track {
    int32_t rate;
    int32_t channels; // 1 or 2: more are mixed down
    int32_t bitrateKbps;
    int64_t frames;   // exact, encoder delay and padding left out
    char title[1024]; // UTF-8, NUL-terminated
    char artist[1024];
    // The file's ReplayGain and loop tags as "NAME=value" lines, NUL-terminated.
    char playbackTags[1024];
    int32_t bitsPerSample; // the samples' depth; 16 for lossy audio
} Vbmp3Mp4Track;

typedef struct Vbmp3Mp4Decoder Vbmp3Mp4Decoder;

typedef struct Vbmp3Mp4Module {
    // NULL unless the file holds ALAC audio the module plays; fills track.
    Vbmp3Mp4Decoder* (*open)(const Vbmp3Mp4Reader* reader, Vbmp3Mp4Track* track);
    // Up to maxFrames interleaved float frames; 0 only at the end.
    size_t (*read)(Vbmp3Mp4Decoder* decoder, float* out, size_t maxFrames);
    // The next read starts at frame; false when the file cannot go there.
    int (*seek)(Vbmp3Mp4Decoder* decoder, int64_t frame);
    void (*close)(Vbmp3Mp4Decoder* decoder);
} Vbmp3Mp4Module;

#define VBMP3_MP4_MODULE_FILE "libvbmp3-mp4.so"
#define VBMP3_MP4_MODULE_ENTRY "vbmp3_mp4_module"
typedef const Vbmp3Mp4Module* (*Vbmp3Mp4ModuleEntry)(void);
// Returns the version below as the module was built: raised whenever anything in this file
// changes, so a module left over from another build is refused instead of called.
#define VBMP3_MP4_INTERFACE_FUNCTION "vbmp3_mp4_interfaceVersion"
#define VBMP3_MP4_INTERFACE_VERSION 2

#ifdef __cplusplus
}
#endif
