#include "InstallPaths.h"

#include <filesystem>
#include <system_error>

std::vector<std::string> installedCandidates(const std::string& fileName) {
    std::vector<std::string> paths;
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path folder = exe.parent_path();
        paths.push_back((folder / fileName).string());
        // Relative to the program, so an installation moved to another prefix still holds.
        paths.push_back(
            (folder / ZEMPLAY_PRIVATE_LIBDIR_FROM_BINDIR / fileName).lexically_normal().string());
    }
    paths.push_back(fileName);
    return paths;
}
