// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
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
        // The link is absolute, so every folder up to the root has a slash before it.
        std::string folder(exe, static_cast<size_t>(length));
        const auto up = [&folder] { folder.erase(folder.rfind('/')); };
        up();
        paths.push_back(folder + '/' + fileName);
        // Relative to the program, so an installation moved to another prefix still holds.
        std::string_view relative = ZEMPLAY_PRIVATE_LIBDIR_FROM_BINDIR;
        for (; relative.starts_with("../") && !folder.empty(); relative.remove_prefix(3))
            up();
        paths.push_back(folder + '/' + std::string(relative) + '/' + fileName);
    }
    paths.push_back(fileName);
    return paths;
}
