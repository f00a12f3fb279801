// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SdlLibrary.h"

#include "ModuleLoader.h"

#include <dlfcn.h>

#include <cstdio>
#include <optional>
#include <string>

namespace vbmp3 {

namespace {

// Returns an empty string when every entry point is bound and the library reports major version 2;
// otherwise it returns the reason.
std::string bind(const LoadedModule& module, SdlLibrary& sdl) {
    struct Entry {
        const char* name;
        bool found;
    };
    // Every bind runs while the array is built, so all symbols are looked up before any check. The
    // first missing one, in table order, is the one reported.
    const Entry entries[] = {
        {"SDL_GetVersion", module.bind("SDL_GetVersion", sdl.GetVersion)},
        {"SDL_InitSubSystem", module.bind("SDL_InitSubSystem", sdl.InitSubSystem)},
        {"SDL_QuitSubSystem", module.bind("SDL_QuitSubSystem", sdl.QuitSubSystem)},
        {"SDL_WasInit", module.bind("SDL_WasInit", sdl.WasInit)},
        {"SDL_Quit", module.bind("SDL_Quit", sdl.Quit)},
        {"SDL_SetHint", module.bind("SDL_SetHint", sdl.SetHint)},
        {"SDL_GetHint", module.bind("SDL_GetHint", sdl.GetHint)},
        {"SDL_GetError", module.bind("SDL_GetError", sdl.GetError)},
        {"SDL_GetCurrentAudioDriver",
         module.bind("SDL_GetCurrentAudioDriver", sdl.GetCurrentAudioDriver)},
        {"SDL_OpenAudioDevice", module.bind("SDL_OpenAudioDevice", sdl.OpenAudioDevice)},
        {"SDL_CloseAudioDevice", module.bind("SDL_CloseAudioDevice", sdl.CloseAudioDevice)},
        {"SDL_PauseAudioDevice", module.bind("SDL_PauseAudioDevice", sdl.PauseAudioDevice)},
        {"SDL_GetAudioDeviceStatus",
         module.bind("SDL_GetAudioDeviceStatus", sdl.GetAudioDeviceStatus)},
        {"SDL_TLSCleanup", module.bind("SDL_TLSCleanup", sdl.TLSCleanup)},
    };
    for (const Entry& entry : entries)
        if (!entry.found)
            return ModuleLoader::missingFunction(module, entry.name);
    // The audio calls bound above are SDL 2.0's; SDL 3 renamed its library, but a stray
    // library under the old name is still not called.
    SDL_version version{};
    // Called only after the loop has confirmed that GetVersion is bound.
    sdl.GetVersion(&version);
    if (version.major != 2)
        return module.file() + ": SDL " + std::to_string(version.major) + "." +
               std::to_string(version.minor) + ", SDL 2 is needed";
    return {};
}

std::optional<SdlLibrary> load() {
    // Value-initialised, so every function pointer starts out null.
    SdlLibrary sdl{};
    // RTLD_NOW resolves all of the library's symbols when it is opened rather than at first call.
    ModuleLoader loader({"libSDL2-2.0.so.0"}, RTLD_NOW);
    LoadedModule module =
        loader.load([&sdl](const LoadedModule& candidate) { return bind(candidate, sdl); });
    if (!module) {
        std::fprintf(stderr, "vbmp3: SDL2 cannot be loaded: %s\n", loader.error().c_str());
        return std::nullopt;
    }
    // Never closed: SDL may leave threads and per-thread data behind.
    module.keep();
    return sdl;
}

} // namespace

// The function-local static loads the library once, on the first call, with initialisation that
// C++11 makes thread-safe. A failure is remembered too, so later calls return null without
// retrying or printing again.
const SdlLibrary* sdlLibrary() {
    static const std::optional<SdlLibrary> library = load();
    return library ? &*library : nullptr;
}

} // namespace vbmp3
