// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vbmp3.h"

#include <cstdint>

// The library's first calls of a run and of a track, written once. The window's player makes
// them; the launcher makes the same ones ahead of the window (HeadStart), whose results the
// player then receives. Written twice, the two could drift apart, and the first call that
// differs would undo the head start: an audible close and reopen.
struct LibraryStart {
    int32_t analysisWindow; // the spectrum's window kind
    int32_t volume;         // the volume bar's value when the window is created
};

// init, the analysis window, the volume; false when the library cannot start. *volume is what
// the library reports.
template <class Library>
bool startLibraryCalls(Library& library, const LibraryStart& start, int32_t* volume) {
    if (library.init() == 0)
        return false;
    library.setFftWindow(start.analysisWindow);
    *volume = 0;
    library.getVolume(volume, volume);
    return true;
}

// Whether the volume bar sends a reported volume back to the library: only one it can show and
// does not show already.
inline bool volumeSentBack(int32_t reported, int32_t shown, int32_t maximum) {
    return reported >= 0 && reported <= maximum && reported != shown;
}

// What the play command's calls found and did: the state asked first, then from stopped a play
// from the start, from paused a resume, while playing nothing.
struct PlayCalls {
    int32_t state = VBMP3_STATE_STOPPED;
    int32_t position = 0;
    bool made = false; // play or restart was called
    bool succeeded = false;
};

template <class Library> PlayCalls playCalls(Library& library) {
    PlayCalls calls;
    calls.state = library.getState(&calls.position);
    if (calls.state == VBMP3_STATE_STOPPED) {
        calls.made = true;
        calls.succeeded = library.play() != 0;
    } else if (calls.state == VBMP3_STATE_PAUSED) {
        calls.made = true;
        calls.succeeded = library.restart() != 0;
    }
    return calls;
}

// A track's start: open the file (the library sees the previous track's record and may rewrite
// the path in place), then, when it opened, the play command's calls.
struct TrackStartCalls {
    bool opened = false;
    PlayCalls play;
};

template <class Library>
TrackStartCalls trackStartCalls(Library& library, char* path, TrackInfo8* record) {
    TrackStartCalls calls;
    calls.opened = library.open(path, record) != 0;
    if (calls.opened)
        calls.play = playCalls(library);
    return calls;
}
