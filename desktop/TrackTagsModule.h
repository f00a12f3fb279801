#pragma once

// The contract between the desktop's side and libzemplay-tags.so, which holds everything that
// needs TagLib. Both are built from one tree against one Qt, so Qt types cross as they are; the
// entry has C linkage only so that it is found by a plain name.

#include "TrackTags.h"

#include <QByteArray>

inline constexpr const char* kTrackTagsModule = "libzemplay-tags.so";
inline constexpr const char* kTrackTagsEntry = "zemplay_read_track_tags";

extern "C" {
// Fills tags from the file at path, the file's name as bytes (empty tags when it has none or
// cannot be read).
using TrackTagsEntry = void (*)(const QByteArray* path, TrackTags* tags);
void zemplay_read_track_tags(const QByteArray* path, TrackTags* tags);
}
