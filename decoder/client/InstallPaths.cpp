#include "InstallPaths.h"

#include <climits>
#include <string_view>
#include <unistd.h>

// Plain string work: std::filesystem would page in more of the C++ library than the rest of the
// program uses, for two path operations done once at start.
std::vector<std::string> installedCandidates(const std::string& fileName) {
    std::vector<std::string> paths;
    char exe[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe);
    if (length > 0 && static_cast<size_t>(length) < sizeof exe) {
        std::string folder(exe, static_cast<size_t>(length));
        folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
        paths.push_back(folder + '/' + fileName);
        // Relative to the program, so an installation moved to another prefix still holds.
        std::string_view relative = ZEMPLAY_PRIVATE_LIBDIR_FROM_BINDIR;
        while (relative.starts_with("../") && folder.rfind('/') != std::string::npos) {
            folder.erase(folder.rfind('/'));
            relative.remove_prefix(3);
        }
        paths.push_back(folder + '/' + std::string(relative) + '/' + fileName);
    }
    paths.push_back(fileName);
    return paths;
}
