// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <utility>

// RTLD_LOCAL keeps a module's symbols out of the global scope, so later libraries cannot bind to
// them.
ModuleLoader::ModuleLoader(std::vector<std::string> candidates, int flags)
    : candidates_(std::move(candidates)), flags_(flags | RTLD_LOCAL) {}

// Tries the candidates in order. A module the callback refuses closes when its LoadedModule goes
// at the end of the loop. The first refusal is kept. A failed open counts as a refusal only for a
// path with a slash that exists; otherwise it replaces the "missing" reason.
LoadedModule ModuleLoader::load(const Accept& accept) {
    std::string refused;
    std::string missing = "not found";
    for (const std::string& candidate : candidates_) {
        void* handle = dlopen(candidate.c_str(), flags_);
        if (!handle) {
            // dlerror is read at once, since later dl calls would replace its message.
            const char* why = dlerror();
            const std::string reason = why ? why : candidate + ": cannot be loaded";
            // A bare name is looked up by the dynamic linker, not in the working folder.
            const bool there =
                candidate.find('/') != std::string::npos && ::access(candidate.c_str(), F_OK) == 0;
            if (!there)
                missing = reason;
            else if (refused.empty())
                refused = reason;
            continue;
        }
        LoadedModule module(handle, candidate);
        std::string why = accept(module);
        if (why.empty()) {
            error_.clear();
            return module;
        }
        if (refused.empty())
            refused = std::move(why);
    }
    // A refusal is reported over a mere absence.
    error_ = refused.empty() ? missing : refused;
    return {};
}

std::string ModuleLoader::missingFunction(const LoadedModule& module, const char* function) {
    return module.file() + ": no " + function + " (not a module of this version)";
}

// With lowest 2, highest 3 and a module answering 1, the message reads "file: interface version 1,
// 2 to 3 is needed".
std::string ModuleLoader::checkInterfaceVersion(const LoadedModule& module, const char* function,
                                                int32_t lowest, int32_t highest) {
    int32_t (*version)() = nullptr;
    if (!module.bind(function, version))
        return missingFunction(module, function);
    const int32_t found = version();
    if (found >= lowest && found <= highest)
        return {};
    const std::string wanted = lowest == highest
                                   ? std::to_string(lowest)
                                   : std::to_string(lowest) + " to " + std::to_string(highest);
    return module.file() + ": interface version " + std::to_string(found) + ", " + wanted +
           " is needed";
}
