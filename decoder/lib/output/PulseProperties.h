// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <pulse/proplist.h>

#include <memory>
#include <string>

namespace vbmp3 {

struct PulseProplistFree {
    void operator()(pa_proplist* p) const { pa_proplist_free(p); }
};
using PulseProplist = std::unique_ptr<pa_proplist, PulseProplistFree>;

// What the sound server's mixers show of us, handed to libpulse directly: the process's
// environment is never written. What the user's environment says (PULSE_PROP,
// PULSE_PROP_OVERRIDE) wins over our own names.
PulseProplist clientProperties();
PulseProplist streamProperties(const std::string& title);
// The stream's new name for a new title; null when the environment names the stream.
PulseProplist retitledProperties(const std::string& title);

} // namespace vbmp3
