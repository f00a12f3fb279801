// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Decoder.h"
#include "LoadedModule.h"

#include <string>
#include <vector>

// The decoder library, loaded by name at run time so that a missing library is the program's
// to report. When the library or any of its functions is missing, init() fails and every other
// call does nothing (results and outputs zero). A library of another interface version is
// refused the same way, before any call but its version query.
class LibraryDecoder : public Decoder {
  public:
    // Beside the executable, then the installed library folder, then the normal search path.
    LibraryDecoder();
    // Tries each candidate in turn (a bare name goes through the normal search path).
    explicit LibraryDecoder(std::vector<std::string> candidates);
    ~LibraryDecoder() override;
    LibraryDecoder(const LibraryDecoder&) = delete;
    LibraryDecoder& operator=(const LibraryDecoder&) = delete;

    static std::vector<std::string> defaultCandidates();
    // The library is loaded and every function bound.
    bool loaded() const { return bool(module_); }
    // Why no library was loaded (naming the file), once init() or getVersion() has tried.
    const std::string& loadError() const { return loadError_; }

    int16_t init() override;
    void free() override;
    int16_t open(char* path, TrackInfo8* info) override;
    void close() override;
    int16_t play() override;
    int16_t stop() override;
    int16_t pause() override;
    int16_t restart() override;
    int32_t getState(int32_t* pos) override;
    void seek(int32_t pos) override;
    void setVolume(int32_t left, int32_t right) override;
    void getVolume(int32_t* left, int32_t* right) override;
    void getSpectrum(int32_t* specA, int32_t* specB) override;
    void setFftWindow(int32_t kind) override;
    int32_t getVersion() override;
    int32_t getTiming(int64_t* heardFrame, int64_t* lengthFrames, int32_t* rate) override;
    int16_t setPlaybackOptions(int32_t flags) override;
    int32_t getOpenFailure(char* text, int32_t size) override;

  private:
    struct Api {
        decltype(&vbmp3_init) init = nullptr;
        decltype(&vbmp3_free) free = nullptr;
        decltype(&vbmp3_open) open = nullptr;
        decltype(&vbmp3_close) close = nullptr;
        decltype(&vbmp3_play) play = nullptr;
        decltype(&vbmp3_stop) stop = nullptr;
        decltype(&vbmp3_pause) pause = nullptr;
        decltype(&vbmp3_restart) restart = nullptr;
        decltype(&vbmp3_getState) getState = nullptr;
        decltype(&vbmp3_seek) seek = nullptr;
        decltype(&vbmp3_setVolume) setVolume = nullptr;
        decltype(&vbmp3_getVolume) getVolume = nullptr;
        decltype(&vbmp3_getSpectrum) getSpectrum = nullptr;
        decltype(&vbmp3_setFftWindow) setFftWindow = nullptr;
        decltype(&vbmp3_getVersion) getVersion = nullptr;
        decltype(&vbmp3_getTiming) getTiming = nullptr;
        // Not in older libraries, which still play.
        decltype(&vbmp3_setPlaybackOptions) setPlaybackOptions = nullptr;
        decltype(&vbmp3_getOpenFailure) getOpenFailure = nullptr;
    };

    void load();
    std::string bind(const LoadedModule& module);

    std::vector<std::string> candidates_;
    bool tried_ = false;
    LoadedModule module_;
    std::string loadError_;
    Api api_;
};
