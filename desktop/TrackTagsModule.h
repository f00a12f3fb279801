// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The contract between the desktop's side and libzemplay-tags.so, which holds everything that
// needs TagLib. Both are built from one tree against one Qt, so Qt types cross as they are; the
// entry has C linkage only so that it is found by a plain name.

#include "TrackTags.h"

#include <QByteArray>
#include <cstdint>

inline constexpr const char* kTrackTagsModule = "libzemplay-tags.so";
inline constexpr const char* kTrackTagsEntry = "zemplay_read_track_tags";
// Raised whenever TrackTags or the entry changes: Qt types cross as they are, so a module of
// another build must be refused rather than called.
inline constexpr const char* kTrackTagsVersionFunction = "zemplay_tags_interfaceVersion";
inline constexpr int32_t kTrackTagsInterfaceVersion = 2;

extern "C" {
// Fills tags from the file at path, the file's name as bytes (empty tags when it has none or
// cannot be read).
using TrackTagsEntry = void (*)(const QByteArray* path, TrackTags* tags);
void zemplay_read_track_tags(const QByteArray* path, TrackTags* tags);
int32_t zemplay_tags_interfaceVersion(void);
}
