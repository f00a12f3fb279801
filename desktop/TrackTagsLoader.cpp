#include "TrackTagsLoader.h"

#include "InstallPaths.h"

#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>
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

void TrackTagsLoader::load() {
    if (tried_)
        return;
    tried_ = true;
    // A module that is there but cannot be used says more than the places it is missing from.
    std::string broken;
    std::string missing = "not found";
    for (const std::string& candidate : candidates_) {
        // Never closed: TagLib keeps its own state for the life of the process.
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            entry_ = reinterpret_cast<TrackTagsEntry>(dlsym(handle, kTrackTagsEntry));
            if (entry_)
                return;
            if (broken.empty())
                broken = candidate + ": no " + kTrackTagsEntry;
            continue;
        }
        const char* error = dlerror();
        const std::string reason = error ? error : candidate;
        // A bare name is looked up by the dynamic linker, not in the working folder.
        const bool there =
            candidate.find('/') != std::string::npos && ::access(candidate.c_str(), F_OK) == 0;
        if (!there)
            missing = reason;
        else if (broken.empty())
            broken = reason;
    }
    std::fprintf(stderr, "zemplay: album, track number and embedded cover are off: %s\n",
                 (broken.empty() ? missing : broken).c_str());
}
