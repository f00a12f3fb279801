#pragma once

#include <cstdint>

// The library's first calls of a run, written once. The window's player makes them at start;
// the launcher makes the same ones ahead of the window (HeadStart), whose results the player
// then receives. Written twice, the two could drift apart, and the first call that differs
// would undo the head start: an audible close and reopen.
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
