#include "InstallPaths.h"

#include <filesystem>
#include <system_error>

std::vector<std::string> installedCandidates(const std::string& fileName) {
    std::vector<std::string> paths;
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        paths.push_back((exe.parent_path() / fileName).string());
    paths.push_back((std::filesystem::path(ZEMPLAY_INSTALLED_LIBDIR) / fileName).string());
    paths.push_back(fileName);
    return paths;
}
