// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryDecoder.h"
#include "InstallPaths.h"

#include "ModuleLoader.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* libraryName = "libvbmp3.so";
// The library's version is its interface's: the hundreds change only when a call changes
// meaning, while calls added beside the fifteen keep them.
constexpr int32_t lowestVersion = 100;
constexpr int32_t highestVersion = 199;

} // namespace

LibraryDecoder::LibraryDecoder() : LibraryDecoder(defaultCandidates()) {}

LibraryDecoder::LibraryDecoder(std::vector<std::string> candidates)
    : candidates_(std::move(candidates)) {}

LibraryDecoder::~LibraryDecoder() = default;

std::vector<std::string> LibraryDecoder::defaultCandidates() {
    return installedCandidates(libraryName);
}

void LibraryDecoder::load() {
    if (tried_)
        return;
    tried_ = true;
    // Bound lazily: every function it needs is looked up below, and binding the rest of its
    // dependencies up front would only delay the first sound.
    ModuleLoader loader(candidates_, RTLD_LAZY);
    module_ = loader.load([this](const LoadedModule& module) {
        std::string refused = bind(module);
        if (refused.empty())
            refused = ModuleLoader::checkInterfaceVersion(module, "vbmp3_getVersion", lowestVersion,
                                                          highestVersion);
        // An incomplete library is no library; a later candidate may be whole.
        if (!refused.empty())
            api_ = {};
        return refused;
    });
    loadError_ = loader.error();
    if (!module_)
        std::fprintf(stderr, "zemplay: the decoder library cannot be used: %s\n",
                     loadError_.c_str());
}

std::string LibraryDecoder::bind(const LoadedModule& module) {
    struct Entry {
        const char* name;
        bool found;
    };
    const Entry entries[] = {
        {"vbmp3_init", module.bind("vbmp3_init", api_.init)},
        {"vbmp3_free", module.bind("vbmp3_free", api_.free)},
        {"vbmp3_open", module.bind("vbmp3_open", api_.open)},
        {"vbmp3_close", module.bind("vbmp3_close", api_.close)},
        {"vbmp3_play", module.bind("vbmp3_play", api_.play)},
        {"vbmp3_stop", module.bind("vbmp3_stop", api_.stop)},
        {"vbmp3_pause", module.bind("vbmp3_pause", api_.pause)},
        {"vbmp3_restart", module.bind("vbmp3_restart", api_.restart)},
        {"vbmp3_getState", module.bind("vbmp3_getState", api_.getState)},
        {"vbmp3_seek", module.bind("vbmp3_seek", api_.seek)},
        {"vbmp3_setVolume", module.bind("vbmp3_setVolume", api_.setVolume)},
        {"vbmp3_getVolume", module.bind("vbmp3_getVolume", api_.getVolume)},
        {"vbmp3_getSpectrum", module.bind("vbmp3_getSpectrum", api_.getSpectrum)},
        {"vbmp3_setFftWindow", module.bind("vbmp3_setFftWindow", api_.setFftWindow)},
        {"vbmp3_getVersion", module.bind("vbmp3_getVersion", api_.getVersion)},
        {"vbmp3_getTiming", module.bind("vbmp3_getTiming", api_.getTiming)},
    };
    for (const Entry& entry : entries)
        if (!entry.found)
            return ModuleLoader::missingFunction(module, entry.name);
    // Newer than the rest: a library without it still plays, and the player repeats by itself.
    module.bind("vbmp3_setPlaybackOptions", api_.setPlaybackOptions);
    // Likewise: without it a refused file is refused without a reason.
    module.bind("vbmp3_getOpenFailure", api_.getOpenFailure);
    return {};
}

int16_t LibraryDecoder::init() {
    load();
    return module_ ? api_.init() : 0;
}

void LibraryDecoder::free() {
    if (module_)
        api_.free();
}

int16_t LibraryDecoder::open(char* path, TrackInfo8* info) {
    return module_ ? api_.open(path, info) : 0;
}

void LibraryDecoder::close() {
    if (module_)
        api_.close();
}

int16_t LibraryDecoder::play() {
    return module_ ? api_.play() : 0;
}

int16_t LibraryDecoder::stop() {
    return module_ ? api_.stop() : 0;
}

int16_t LibraryDecoder::pause() {
    return module_ ? api_.pause() : 0;
}

int16_t LibraryDecoder::restart() {
    return module_ ? api_.restart() : 0;
}

int32_t LibraryDecoder::getState(int32_t* pos) {
    if (module_)
        return api_.getState(pos);
    if (pos)
        *pos = 0;
    return 0;
}

void LibraryDecoder::seek(int32_t pos) {
    if (module_)
        api_.seek(pos);
}

void LibraryDecoder::setVolume(int32_t left, int32_t right) {
    if (module_)
        api_.setVolume(left, right);
}

void LibraryDecoder::getVolume(int32_t* left, int32_t* right) {
    if (module_) {
        api_.getVolume(left, right);
        return;
    }
    if (left)
        *left = 0;
    if (right)
        *right = 0;
}

void LibraryDecoder::getSpectrum(int32_t* specA, int32_t* specB) {
    if (module_) {
        api_.getSpectrum(specA, specB);
        return;
    }
    if (specA)
        std::fill_n(specA, VBMP3_SPECTRUM_VALUES, 0);
    if (specB)
        std::fill_n(specB, VBMP3_SPECTRUM_VALUES, 0);
}

void LibraryDecoder::setFftWindow(int32_t kind) {
    if (module_)
        api_.setFftWindow(kind);
}

// Also before init: the version can be asked of a library that is not started.
int32_t LibraryDecoder::getVersion() {
    load();
    return module_ ? api_.getVersion() : 0;
}

int32_t LibraryDecoder::getTiming(int64_t* heardFrame, int64_t* lengthFrames, int32_t* rate) {
    if (module_)
        return api_.getTiming(heardFrame, lengthFrames, rate);
    for (int64_t* frames : {heardFrame, lengthFrames})
        if (frames)
            *frames = 0;
    if (rate)
        *rate = 0;
    return 0;
}

int16_t LibraryDecoder::setPlaybackOptions(int32_t flags) {
    if (!module_ || !api_.setPlaybackOptions)
        return 0;
    api_.setPlaybackOptions(flags);
    return 1;
}

int32_t LibraryDecoder::getOpenFailure(char* text, int32_t size) {
    if (module_ && api_.getOpenFailure)
        return api_.getOpenFailure(text, size);
    if (text && size > 0)
        *text = '\0';
    return 0;
}
