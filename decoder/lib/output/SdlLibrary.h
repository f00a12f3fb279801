// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

namespace vbmp3 {

// The SDL2 functions the output calls, from a library loaded the first time SDL's audio is
// wanted: a desktop that plays through its sound server never maps SDL2 and what it links.
struct SdlLibrary {
    decltype(&::SDL_GetVersion) GetVersion;
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_WasInit) WasInit;
    decltype(&::SDL_Quit) Quit;
    decltype(&::SDL_SetHint) SetHint;
    decltype(&::SDL_GetHint) GetHint;
    decltype(&::SDL_GetError) GetError;
    decltype(&::SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&::SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
    decltype(&::SDL_TLSCleanup) TLSCleanup;
};

// Loaded once and kept; null when SDL2 cannot be loaded (stderr says why, once).
const SdlLibrary* sdlLibrary();

} // namespace vbmp3
