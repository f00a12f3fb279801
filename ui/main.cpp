// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeadStart.h"
#include "HeadStartDecoder.h"
#include "InstallPaths.h"
#include "LaunchRequest.h"
#include "LibraryDecoder.h"
#include "OpenFailure.h"
#include "RunningPlayer.h"
#include "SavedLoudness.h"
#include "StartDefaults.h"
#include "WindowEntry.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// How long a start waits for the player that claimed the session to come onto the bus.
constexpr int kWaitForPlayerMs = 10000;

constexpr const char* kUsage =
    "Usage: zemplay [FILE]\n"
    "  or:  zemplay [-e] FILE|FOLDER...\n"
    "Play FILE (.mp1, .mp2, .mp3, .rmp, .wav and the other kinds the library reads) in a small\n"
    "window; without FILE, just open the window. The whole command line is the file name\n"
    "first; only when it names nothing are the arguments several names. Several files, or a\n"
    "folder (its tracks and those of the folders below it, in natural order), play in turn.\n"
    "If zemplay already runs in this session, the files are handed to it (or its window is\n"
    "raised) and this start ends.\n"
    "\n"
    "  -e, --enqueue  add the files to the running player's tracks instead of replacing them\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Keys: X play, C pause, V stop, E open, N next, P previous, Left and Right seek 5 s,\n"
    "R repeat, L loudness, Z analyzer, T tracks.\n";

constexpr const char* kLicence =
    "Copyright (C) 2026 The zemplay developers.\n"
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// GNU programs answer these; anything else, even "--help x", is a file name as always. A file
// of that very name in the start folder is still played.
std::optional<int> answerInformationRequest(int argc, char** argv) {
    if (argc != 2)
        return std::nullopt;
    const char* argument = argv[1];
    const bool help = std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
    const bool version =
        std::strcmp(argument, "--version") == 0 || std::strcmp(argument, "-V") == 0;
    struct stat entry {};
    if ((!help && !version) || ::lstat(argument, &entry) == 0)
        return std::nullopt;
    if (help) {
        std::fputs(kUsage, stdout);
    } else {
        std::printf("zemplay %s\n", ZEMPLAY_VERSION);
        LibraryDecoder library;
        if (const int32_t number = library.getVersion(); library.loaded())
            std::printf("libvbmp3.so %.15g\n", number / 100.0);
        std::fputs(kLicence, stdout);
    }
    return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

// Without any of these the toolkit cannot show the window, and nothing should play unseen.
bool displayNamed() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

std::string startFolder() {
    const std::unique_ptr<char, decltype(&std::free)> folder(getcwd(nullptr, 0), &std::free);
    return folder ? std::string(folder.get()) : std::string();
}

WindowEntry loadWindow() {
    for (const std::string& candidate : installedCandidates(kWindowModule)) {
        if (void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
            return reinterpret_cast<WindowEntry>(dlsym(module, kWindowEntry));
    }
    return nullptr;
}

} // namespace

// The window toolkit takes longer to load than the library takes to start playing, so a file
// named on the command line is started first and the window is loaded after.
int main(int argc, char** argv) {
    // glibc raises these each time a large block is freed, after which the heap keeps blocks
    // that size for good: the window icon's, made once at start, would stay for the whole run.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    if (const std::optional<int> answered = answerInformationRequest(argc, argv))
        return *answered;
    if (!displayNamed()) {
        std::fprintf(stderr, "zemplay: no display to show the window on "
                             "(DISPLAY and WAYLAND_DISPLAY are not set)\n");
        return EXIT_FAILURE;
    }
    const LaunchRequest request = launchRequestOf(argc, argv, startFolder());
    const std::string& commandLine = request.commandLine;

    // One player per session, claimed before anything plays: a start that finds it claimed
    // hands its files over and ends, never heard. A single file is tried here first, so one
    // the library refuses leaves what the running player plays alone; of several, the running
    // player skips those it cannot open.
    LibraryDecoder library;
    const SessionClaim claim = claimSession();
    const int waitMs = claim == SessionClaim::HeldElsewhere ? kWaitForPlayerMs : 0;
    const HandOver handOver =
        request.names.empty()
            ? handOverToRunningPlayer(
                  commandLine, [&] { return whyLibraryRefuses(library, commandLine); }, waitMs)
            : handOverToRunningPlayer(request.names, request.enqueue, waitMs);
    switch (handOver.outcome) {
    case HandOver::Outcome::HandedOver:
        return EXIT_SUCCESS;
    case HandOver::Outcome::CannotOpen:
        std::fprintf(stderr, "zemplay: %s\n", handOver.error.c_str());
        return EXIT_FAILURE;
    case HandOver::Outcome::Failed:
        std::fprintf(stderr,
                     "zemplay: the running player did not take this start (%s); "
                     "playing here\n",
                     handOver.error.c_str());
        break;
    case HandOver::Outcome::NoSessionBus:
    case HandOver::Outcome::NoRunningPlayer:
        break;
    }

    // A file the library refuses is said by the window, with the library's reason.
    HeadStartDecoder decoder(library);
    // The window sets Loudness from its settings only once it is loaded: too late for the first
    // second of a file that already plays.
    startAhead(decoder, commandLine, kLibraryStart, kVolumeMaximum,
               loudnessInSettings(savedSettingsText()) ? VBMP3_OPTION_TRACK_GAIN : 0);

    const WindowEntry windowMain = loadWindow();
    if (!windowMain) {
        std::fprintf(stderr, "zemplay: cannot load %s: %s\n", kWindowModule, dlerror());
        return EXIT_FAILURE;
    }
    WindowStart start;
    start.argc = argc;
    start.argv = argv;
    start.decoder = &decoder;
    start.commandLine = commandLine.c_str();
    std::vector<const char*> names;
    for (const std::string& name : request.names)
        names.push_back(name.c_str());
    start.names = names.data();
    start.nameCount = int(names.size());
    start.enqueue = request.enqueue;
    return windowMain(&start);
}
