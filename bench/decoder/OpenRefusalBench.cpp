// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// How many files that are not sound the library's open path accepts, and how long refusing
// takes: every regular file under the given folders (default: this system's programs and
// libraries) through the same recognition as vbmp3_open.
//   open_refusal_bench [folder...]
#include "input/Source.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<std::string> roots(argv + 1, argv + argc);
    if (roots.empty())
        roots = {"/usr/bin", "/usr/lib/x86_64-linux-gnu"};
    std::vector<std::string> accepted;
    size_t files = 0;
    double totalMs = 0, slowestMs = 0;
    std::string slowest;
    for (const std::string& root : roots) {
        std::error_code ec;
        for (fs::recursive_directory_iterator
                 it(root, fs::directory_options::skip_permission_denied, ec),
             end;
             it != end; it.increment(ec)) {
            if (ec || it->is_symlink(ec) || !it->is_regular_file(ec))
                continue;
            const std::string path = it->path().string();
            const auto start = std::chrono::steady_clock::now();
            const bool opened = bool(vbmp3::openSource(path.c_str()));
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            ++files;
            totalMs += ms;
            if (ms > slowestMs) {
                slowestMs = ms;
                slowest = path;
            }
            if (opened)
                accepted.push_back(path);
        }
    }
    std::printf("files %zu  accepted %zu (%.2f %%)  open time total %.0f ms, mean %.3f ms, "
                "slowest %.1f ms (%s)\n",
                files, accepted.size(), files ? 100.0 * double(accepted.size()) / double(files) : 0,
                totalMs, files ? totalMs / double(files) : 0, slowestMs, slowest.c_str());
    for (size_t i = 0; i < accepted.size() && i < 30; ++i)
        std::printf("  accepted: %s\n", accepted[i].c_str());
    return 0;
}
