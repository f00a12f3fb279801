// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class Decoder;

// The hand-over from the launcher (zemplay) to the window module (libzemplay_window.so), which
// are built together but loaded separately: the version, first, must match on both sides.
constexpr int kWindowEntryVersion = 3;

struct WindowStart {
    int version = kWindowEntryVersion;
    int argc = 0;
    char** argv = nullptr;
    Decoder* decoder = nullptr;   // the library, with the head start's calls waiting
    const char* commandLine = ""; // the file to play, as the launcher built it
    // Or several files or folders for the queue, and whether they only add to it.
    const char* const* names = nullptr;
    int nameCount = 0;
    bool enqueue = false;
};

constexpr const char* kWindowModule = "libzemplay_window.so";
constexpr const char* kWindowEntry = "zemplay_window_main";
using WindowEntry = int (*)(const WindowStart* start);
