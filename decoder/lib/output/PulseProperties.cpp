// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "PulseProperties.h"

#include <cstdlib>

namespace vbmp3 {

namespace {

// Reads PULSE_PROP first and PULSE_PROP_OVERRIDE second into one list with REPLACE, so a key set
// in both ends with the override's value. An unset variable adds nothing, and with neither set the
// list is empty.
PulseProplist environmentProperties() {
    PulseProplist props(pa_proplist_new());
    for (const char* name : {"PULSE_PROP", "PULSE_PROP_OVERRIDE"}) {
        const char* text = std::getenv(name);
        if (!text)
            continue;
        // A string that pa_proplist_from_string cannot parse gives null and is skipped, so the
        // other variable's keys still count.
        if (PulseProplist parsed{pa_proplist_from_string(text)})
            pa_proplist_update(props.get(), PA_UPDATE_REPLACE, parsed.get());
    }
    return props;
}

// The pointer returned points into `title`, so it holds only while that string lives; the callers
// below use it at once.
const char* mediaName(const std::string& title) {
    return title.empty() ? "zemplay" : title.c_str();
}

} // namespace

// Holds only our defaults for the three application keys, each "zemplay", and only for those the
// environment leaves unset; keys the environment sets are left out of this list.
PulseProplist clientProperties() {
    const PulseProplist given = environmentProperties();
    PulseProplist props(pa_proplist_new());
    for (const char* key :
         {PA_PROP_APPLICATION_NAME, PA_PROP_APPLICATION_ICON_NAME, PA_PROP_APPLICATION_ID}) {
        if (!pa_proplist_contains(given.get(), key))
            pa_proplist_sets(props.get(), key, "zemplay");
    }
    return props;
}

// The environment's names are the client's; the stream carries them too, over ours.
PulseProplist streamProperties(const std::string& title) {
    PulseProplist props(pa_proplist_new());
    pa_proplist_sets(props.get(), PA_PROP_MEDIA_NAME, mediaName(title));
    pa_proplist_sets(props.get(), PA_PROP_MEDIA_ROLE, "music");
    // Applied after our two keys with REPLACE, so the environment's values replace ours; for
    // example PULSE_PROP="media.role=video" leaves the role as video.
    pa_proplist_update(props.get(), PA_UPDATE_REPLACE, environmentProperties().get());
    return props;
}

// Null tells the caller to leave the stream's name as it is, so a name the environment gave the
// stream is kept.
PulseProplist retitledProperties(const std::string& title) {
    if (pa_proplist_contains(environmentProperties().get(), PA_PROP_MEDIA_NAME))
        return nullptr;
    PulseProplist props(pa_proplist_new());
    pa_proplist_sets(props.get(), PA_PROP_MEDIA_NAME, mediaName(title));
    return props;
}

} // namespace vbmp3
