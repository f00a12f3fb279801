#include "HeadStart.h"
#include "HeadStartDecoder.h"
#include "LibraryDecoder.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

using WindowMain = int (*)(int, char**, Decoder*);
constexpr const char* windowModule = "libzemplay_window.so";

// Beside the executable, then the installed library folder, then the program's run path.
void* loadWindow() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    std::vector<std::string> candidates;
    if (!error)
        candidates.push_back((exe.parent_path() / windowModule).string());
    candidates.push_back((std::filesystem::path(ZEMPLAY_INSTALLED_LIBDIR) / windowModule).string());
    candidates.push_back(windowModule);
    for (const std::string& candidate : candidates) {
        if (void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
            return module;
    }
    return nullptr;
}

} // namespace

// The window toolkit takes longer to load than the library takes to start playing, so a file
// named on the command line is started first and the window is loaded after.
int main(int argc, char** argv) {
    LibraryDecoder library;
    HeadStartDecoder decoder(library);
    startAhead(decoder, commandLineOf(argc, argv));

    void* module = loadWindow();
    const auto windowMain =
        module ? reinterpret_cast<WindowMain>(dlsym(module, "zemplay_window_main")) : nullptr;
    if (!windowMain) {
        std::fprintf(stderr, "zemplay: cannot load %s: %s\n", windowModule, dlerror());
        return EXIT_FAILURE;
    }
    return windowMain(argc, argv, &decoder);
}
