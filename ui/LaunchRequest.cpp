// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LaunchRequest.h"

#include "HeadStart.h"

#include <cstring>
#include <sys/stat.h>

namespace {

// Absolute names, and any name when the start folder is unknown, pass unchanged; otherwise the
// folder is joined with one slash: "/home/u" and "a.mp3" give "/home/u/a.mp3".
std::string resolved(const std::string& name, const std::string& startFolder) {
    if (name.empty() || name.front() == '/' || startFolder.empty())
        return name;
    return startFolder + (startFolder.back() == '/' ? "" : "/") + name;
}

bool isEnqueueOption(const char* argument) {
    return std::strcmp(argument, "--enqueue") == 0 || std::strcmp(argument, "-e") == 0;
}

} // namespace

LaunchRequest launchRequestOf(int argc, char** argv, const std::string& startFolder) {
    LaunchRequest request;
    const std::string whole = commandLineOf(argc, argv, startFolder);
    struct stat status {};
    if (whole.empty())
        return request;
    // The joined text is tried as one path first, so a single name holding spaces opens whole; a
    // folder becomes a one-name queue, anything else the command line.
    if (::stat(whole.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            request.names.push_back(whole);
        else
            request.commandLine = whole;
        return request;
    }
    int first = 1;
    // The joined text is nonempty only with at least one argument, so argv[1] exists here.
    if (isEnqueueOption(argv[1])) {
        request.enqueue = true;
        ++first;
    }
    // One argument that names nothing fails as it always did.
    if (!request.enqueue && argc == 2) {
        request.commandLine = whole;
        return request;
    }
    for (int i = first; i < argc; ++i)
        request.names.push_back(resolved(argv[i], startFolder));
    return request;
}
