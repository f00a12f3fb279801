// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackTagsModule.h"

// The player goes on without the tags whatever happened here: nothing is thrown across the
// module's edge.
void zemplay_read_track_tags(const QByteArray* path, TrackTags* tags) {
    try {
        *tags = readTrackTags(*path);
    } catch (...) {
        *tags = TrackTags();
    }
}

int32_t zemplay_tags_interfaceVersion(void) {
    return kTrackTagsInterfaceVersion;
}
