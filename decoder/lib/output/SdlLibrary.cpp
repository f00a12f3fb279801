#include "SdlLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <optional>

namespace vbmp3 {

namespace {

template <typename Function> bool find(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

std::optional<SdlLibrary> load() {
    // Never closed: SDL may leave threads and per-thread data behind.
    void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "vbmp3: SDL2 cannot be loaded: %s\n", dlerror());
        return std::nullopt;
    }
    SdlLibrary sdl{};
    const bool complete =
        find(handle, "SDL_InitSubSystem", sdl.InitSubSystem) &&
        find(handle, "SDL_QuitSubSystem", sdl.QuitSubSystem) &&
        find(handle, "SDL_WasInit", sdl.WasInit) && find(handle, "SDL_Quit", sdl.Quit) &&
        find(handle, "SDL_SetHint", sdl.SetHint) && find(handle, "SDL_GetHint", sdl.GetHint) &&
        find(handle, "SDL_GetError", sdl.GetError) &&
        find(handle, "SDL_GetCurrentAudioDriver", sdl.GetCurrentAudioDriver) &&
        find(handle, "SDL_OpenAudioDevice", sdl.OpenAudioDevice) &&
        find(handle, "SDL_CloseAudioDevice", sdl.CloseAudioDevice) &&
        find(handle, "SDL_PauseAudioDevice", sdl.PauseAudioDevice) &&
        find(handle, "SDL_GetAudioDeviceStatus", sdl.GetAudioDeviceStatus) &&
        find(handle, "SDL_TLSCleanup", sdl.TLSCleanup);
    if (!complete) {
        std::fprintf(stderr, "vbmp3: SDL2 lacks a function: %s\n", dlerror());
        return std::nullopt;
    }
    return sdl;
}

} // namespace

const SdlLibrary* sdlLibrary() {
    static const std::optional<SdlLibrary> library = load();
    return library ? &*library : nullptr;
}

} // namespace vbmp3
