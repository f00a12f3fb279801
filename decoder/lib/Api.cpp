#include "Engine.h"
#include "vbmp3.h"

namespace {

vbmp3::Engine& engine() {
    static vbmp3::Engine instance;
    return instance;
}

int16_t flag(bool ok) {
    return ok ? 1 : 0;
}

} // namespace

extern "C" {

int16_t vbmp3_init(void) {
    return flag(engine().init());
}

void vbmp3_free(void) {
    engine().free();
}

int16_t vbmp3_open(char* path, TrackInfo8* info) {
    return flag(engine().open(path, info));
}

void vbmp3_close(void) {
    engine().close();
}

int16_t vbmp3_play(void) {
    return flag(engine().play());
}

int16_t vbmp3_stop(void) {
    return flag(engine().stop());
}

int16_t vbmp3_pause(void) {
    return flag(engine().pause());
}

int16_t vbmp3_restart(void) {
    return flag(engine().restart());
}

int32_t vbmp3_getState(int32_t* pos) {
    return engine().state(pos);
}

void vbmp3_seek(int32_t pos) {
    engine().seek(pos);
}

void vbmp3_setVolume(int32_t left, int32_t right) {
    engine().setVolume(left, right);
}

void vbmp3_getVolume(int32_t* left, int32_t* right) {
    engine().volume(left, right);
}

void vbmp3_getSpectrum(int32_t* specA, int32_t* specB) {
    engine().spectrum(specA, specB);
}

void vbmp3_setFftWindow(int32_t kind) {
    engine().setFftWindow(kind);
}

int32_t vbmp3_getVersion(void) {
    return 100;
}

} // extern "C"
