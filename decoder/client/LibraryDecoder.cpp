#include "LibraryDecoder.h"
#include "InstallPaths.h"

#include <dlfcn.h>

#include <algorithm>

namespace {

constexpr const char* libraryName = "libvbmp3.so";

template <typename Function> bool bindOne(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

} // namespace

LibraryDecoder::LibraryDecoder() : LibraryDecoder(defaultCandidates()) {}

LibraryDecoder::LibraryDecoder(std::vector<std::string> candidates)
    : candidates_(std::move(candidates)) {}

LibraryDecoder::~LibraryDecoder() {
    if (handle_)
        dlclose(handle_);
}

std::vector<std::string> LibraryDecoder::defaultCandidates() {
    return installedCandidates(libraryName);
}

void LibraryDecoder::load() {
    if (tried_)
        return;
    tried_ = true;
    for (const std::string& candidate : candidates_) {
        // Bound lazily: every function it needs is looked up below, and binding the rest of its
        // dependencies up front would only delay the first sound.
        void* handle = dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle)
            continue;
        if (bind(handle)) {
            handle_ = handle;
            return;
        }
        // An incomplete library is no library; a later candidate may be whole.
        api_ = {};
        dlclose(handle);
    }
}

bool LibraryDecoder::bind(void* handle) {
    return bindOne(handle, "vbmp3_init", api_.init) && bindOne(handle, "vbmp3_free", api_.free) &&
           bindOne(handle, "vbmp3_open", api_.open) && bindOne(handle, "vbmp3_close", api_.close) &&
           bindOne(handle, "vbmp3_play", api_.play) && bindOne(handle, "vbmp3_stop", api_.stop) &&
           bindOne(handle, "vbmp3_pause", api_.pause) &&
           bindOne(handle, "vbmp3_restart", api_.restart) &&
           bindOne(handle, "vbmp3_getState", api_.getState) &&
           bindOne(handle, "vbmp3_seek", api_.seek) &&
           bindOne(handle, "vbmp3_setVolume", api_.setVolume) &&
           bindOne(handle, "vbmp3_getVolume", api_.getVolume) &&
           bindOne(handle, "vbmp3_getSpectrum", api_.getSpectrum) &&
           bindOne(handle, "vbmp3_setFftWindow", api_.setFftWindow) &&
           bindOne(handle, "vbmp3_getVersion", api_.getVersion) &&
           bindOne(handle, "vbmp3_getTiming", api_.getTiming) &&
           (bindOne(handle, "vbmp3_setPlaybackOptions", api_.setPlaybackOptions) || true);
}

int16_t LibraryDecoder::init() {
    load();
    return handle_ ? api_.init() : 0;
}

void LibraryDecoder::free() {
    if (handle_)
        api_.free();
}

int16_t LibraryDecoder::open(char* path, TrackInfo8* info) {
    return handle_ ? api_.open(path, info) : 0;
}

void LibraryDecoder::close() {
    if (handle_)
        api_.close();
}

int16_t LibraryDecoder::play() {
    return handle_ ? api_.play() : 0;
}

int16_t LibraryDecoder::stop() {
    return handle_ ? api_.stop() : 0;
}

int16_t LibraryDecoder::pause() {
    return handle_ ? api_.pause() : 0;
}

int16_t LibraryDecoder::restart() {
    return handle_ ? api_.restart() : 0;
}

int32_t LibraryDecoder::getState(int32_t* pos) {
    if (handle_)
        return api_.getState(pos);
    if (pos)
        *pos = 0;
    return 0;
}

void LibraryDecoder::seek(int32_t pos) {
    if (handle_)
        api_.seek(pos);
}

void LibraryDecoder::setVolume(int32_t left, int32_t right) {
    if (handle_)
        api_.setVolume(left, right);
}

void LibraryDecoder::getVolume(int32_t* left, int32_t* right) {
    if (handle_) {
        api_.getVolume(left, right);
        return;
    }
    if (left)
        *left = 0;
    if (right)
        *right = 0;
}

void LibraryDecoder::getSpectrum(int32_t* specA, int32_t* specB) {
    if (handle_) {
        api_.getSpectrum(specA, specB);
        return;
    }
    if (specA)
        std::fill_n(specA, VBMP3_SPECTRUM_VALUES, 0);
    if (specB)
        std::fill_n(specB, VBMP3_SPECTRUM_VALUES, 0);
}

void LibraryDecoder::setFftWindow(int32_t kind) {
    if (handle_)
        api_.setFftWindow(kind);
}

// Also before init: the version can be asked of a library that is not started.
int32_t LibraryDecoder::getVersion() {
    load();
    return handle_ ? api_.getVersion() : 0;
}

int32_t LibraryDecoder::getTiming(int64_t* heardFrame, int64_t* lengthFrames, int32_t* rate) {
    if (handle_)
        return api_.getTiming(heardFrame, lengthFrames, rate);
    for (int64_t* frames : {heardFrame, lengthFrames})
        if (frames)
            *frames = 0;
    if (rate)
        *rate = 0;
    return 0;
}

int16_t LibraryDecoder::setPlaybackOptions(int32_t flags) {
    if (!handle_ || !api_.setPlaybackOptions)
        return 0;
    api_.setPlaybackOptions(flags);
    return 1;
}
