#include "HeadStart.h"
#include "HeadStartDecoder.h"
#include "InstallPaths.h"
#include "LibraryDecoder.h"
#include "RunningPlayer.h"
#include "WindowEntry.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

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
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.string();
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
    if (!displayNamed()) {
        std::fprintf(stderr, "zemplay: no display to show the window on "
                             "(DISPLAY and WAYLAND_DISPLAY are not set)\n");
        return EXIT_FAILURE;
    }
    const std::string commandLine = commandLineOf(argc, argv, startFolder());
    // One player per session: one already running takes the file, and this start ends here,
    // before anything plays.
    const HandOver handOver = handOverToRunningPlayer(commandLine);
    if (handOver.outcome == HandOver::Outcome::HandedOver)
        return EXIT_SUCCESS;
    if (handOver.outcome == HandOver::Outcome::Failed)
        std::fprintf(stderr,
                     "zemplay: the running player did not take this start (%s); "
                     "playing here\n",
                     handOver.error.c_str());
    LibraryDecoder library;
    HeadStartDecoder decoder(library);
    startAhead(decoder, commandLine);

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
    return windowMain(&start);
}
