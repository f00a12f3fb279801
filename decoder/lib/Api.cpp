// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Engine.h"
#include "vbmp3.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// One engine for the whole process, built on the first call from any entry point; its constructor
// starts the volume at 100 on both sides, and it is freed when the process exits.
vbmp3::Engine& engine() {
    static vbmp3::Engine instance;
    return instance;
}

// One caller at a time: the calls are serialized, whichever threads make them.
std::mutex& callLock() {
    static std::mutex lock;
    return lock;
}

// Runs one call under the lock; nothing thrown inside the library reaches the caller, who
// gets `failure` instead.
template <typename Result, typename Call> Result guarded(Result failure, Call call) noexcept {
    // The lock is taken inside the try, so a lock that cannot be taken also returns `failure`
    // rather than throwing across the C boundary.
    try {
        const std::lock_guard lock(callLock());
        return call(engine());
    } catch (...) {
        return failure;
    }
}

// For calls with no result: a throw inside is dropped, and the caller learns nothing of it.
template <typename Call> void guarded(Call call) noexcept {
    try {
        const std::lock_guard lock(callLock());
        call(engine());
    } catch (...) {
    }
}

// The C interface's success value: 1 for success, 0 for failure, matching the failure value each
// guarded call returns.
int16_t flag(bool ok) {
    return ok ? 1 : 0;
}

} // namespace

extern "C" {

int16_t vbmp3_init(void) {
    return guarded(int16_t{0}, [](vbmp3::Engine& e) { return flag(e.init()); });
}

void vbmp3_free(void) {
    guarded([](vbmp3::Engine& e) { e.free(); });
}

// The path goes straight through to Engine::open, which takes it as const and does not write to
// it.
int16_t vbmp3_open(char* path, TrackInfo8* info) {
    return guarded(int16_t{0}, [&](vbmp3::Engine& e) { return flag(e.open(path, info)); });
}

void vbmp3_close(void) {
    guarded([](vbmp3::Engine& e) { e.close(); });
}

int16_t vbmp3_play(void) {
    return guarded(int16_t{0}, [](vbmp3::Engine& e) { return flag(e.play()); });
}

int16_t vbmp3_stop(void) {
    return guarded(int16_t{0}, [](vbmp3::Engine& e) { return flag(e.stop()); });
}

int16_t vbmp3_pause(void) {
    return guarded(int16_t{0}, [](vbmp3::Engine& e) { return flag(e.pause()); });
}

int16_t vbmp3_restart(void) {
    return guarded(int16_t{0}, [](vbmp3::Engine& e) { return flag(e.restart()); });
}

int32_t vbmp3_getState(int32_t* pos) {
    // A failed call reads as stopped at 0.
    if (pos)
        *pos = 0;
    return guarded(int32_t{0},
                   [&](vbmp3::Engine& e) { return static_cast<int32_t>(e.state(pos)); });
}

void vbmp3_seek(int32_t pos) {
    guarded([&](vbmp3::Engine& e) { e.seek(pos); });
}

void vbmp3_setVolume(int32_t left, int32_t right) {
    guarded([&](vbmp3::Engine& e) { e.setVolume(left, right); });
}

void vbmp3_getVolume(int32_t* left, int32_t* right) {
    guarded([&](vbmp3::Engine& e) { e.volume(left, right); });
}

void vbmp3_getSpectrum(int32_t* specA, int32_t* specB) {
    guarded([&](vbmp3::Engine& e) { e.spectrum(specA, specB); });
}

void vbmp3_setFftWindow(int32_t kind) {
    guarded([&](vbmp3::Engine& e) { e.setFftWindow(kind); });
}

int32_t vbmp3_getTiming(int64_t* heardFrame, int64_t* lengthFrames, int32_t* rate) {
    // A failed call reads as no track.
    if (heardFrame)
        *heardFrame = 0;
    if (lengthFrames)
        *lengthFrames = 0;
    if (rate)
        *rate = 0;
    return guarded(int32_t{0}, [&](vbmp3::Engine& e) {
        return static_cast<int32_t>(e.timing(heardFrame, lengthFrames, rate));
    });
}

void vbmp3_setPlaybackOptions(int32_t flags) {
    guarded([&](vbmp3::Engine& e) { e.setPlaybackOptions(flags); });
}

int32_t vbmp3_getOpenFailure(char* text, int32_t size) {
    if (text && size > 0)
        *text = '\0';
    return guarded(int32_t{0}, [&](vbmp3::Engine& e) {
        const std::string& failure = e.openFailure();
        if (text && size > 0) {
            // The size > 0 test above keeps size - 1 from wrapping, and the minus one leaves room
            // for the terminator. For example, with a 12-character reason and size 8, seven
            // characters are copied and 12 is returned.
            const size_t copied = std::min(failure.size(), size_t(size) - 1);
            std::memcpy(text, failure.data(), copied);
            text[copied] = '\0';
        }
        // The full length is returned, not the count copied, so a caller seeing a result of size
        // or more knows the text was cut and can ask again with a larger buffer.
        return static_cast<int32_t>(failure.size());
    });
}

// Not guarded and never touches the engine: it answers before init, and without taking the lock.
int32_t vbmp3_getVersion(void) {
    return 100;
}

} // extern "C"
