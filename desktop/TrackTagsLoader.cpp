// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackTagsLoader.h"

#include "InstallPaths.h"
#include "ModuleLoader.h"

#include <cstdio>
#include <dlfcn.h>
#include <utility>

TrackTagsLoader::TrackTagsLoader(std::vector<std::string> candidates)
    : candidates_(std::move(candidates)) {}

std::vector<std::string> TrackTagsLoader::defaultCandidates() {
    return installedCandidates(kTrackTagsModule);
}

TrackTags TrackTagsLoader::read(const QByteArray& path) {
    load();
    TrackTags tags;
    if (entry_)
        entry_(&path, &tags);
    return tags;
}

// Runs once per loader, whether or not it succeeds, so a missing module is reported only once and
// never retried.
void TrackTagsLoader::load() {
    if (tried_)
        return;
    tried_ = true;
    // RTLD_NOW resolves every symbol on loading, so a module with unresolved symbols fails here
    // rather than at the first read.
    ModuleLoader loader(candidates_, RTLD_NOW);
    LoadedModule module = loader.load([this](const LoadedModule& candidate) {
        // Minimum and maximum are the same, so only a module of exactly this interface version is
        // accepted.
        std::string refused = ModuleLoader::checkInterfaceVersion(
            candidate, kTrackTagsVersionFunction, kTrackTagsInterfaceVersion,
            kTrackTagsInterfaceVersion);
        if (refused.empty() && !candidate.bind(kTrackTagsEntry, entry_))
            refused = ModuleLoader::missingFunction(candidate, kTrackTagsEntry);
        // A refused candidate leaves no entry behind for the next candidate or for read to call.
        if (!refused.empty())
            entry_ = nullptr;
        return refused;
    });
    if (!module) {
        std::fprintf(stderr, "zemplay: album, track number and embedded cover are off: %s\n",
                     loader.error().c_str());
        return;
    }
    // Never closed: TagLib keeps its own state for the life of the process.
    module.keep();
}
