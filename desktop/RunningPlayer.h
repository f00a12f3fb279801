// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

// One player per session. Before a start plays anything, it claims the session: a lock in
// $XDG_RUNTIME_DIR (else /tmp/zemplay-UID) named after the session bus address, held for the
// life of the process. A start that
// finds the session claimed hands its file to the player that holds it (OpenUri, then Raise,
// the calls any MPRIS client could make) and ends, never heard. Plain libdbus: the launcher
// links no toolkit, so a start without a running player stays as quick as before.
struct HandOver {
    enum class Outcome {
        NoSessionBus,    // nothing to hand over to: this start is its own player
        NoRunningPlayer, // likewise
        HandedOver,      // the running player has the file, or was raised
        CannotOpen,      // a player is running, the file cannot be opened: "cannot open FILE: why"
        Failed,          // a player is running but did not take it; error says why
    };
    Outcome outcome = Outcome::NoSessionBus;
    std::string error;
};

enum class SessionClaim {
    Claimed,       // this process is the session's player from now on
    HeldElsewhere, // another start holds it, and may still be on its way to the bus
    NoLock,        // no session bus address or no safe folder: the bus name alone decides
};
// Idempotent: once claimed, the claim stays until the process ends.
SessionClaim claimSession();

// Why a file cannot be played, or empty when it can.
using FileCheck = std::function<std::string()>;

// commandLine is the absolute path the launcher built, or empty to only raise the window.
// cannotOpen, asked only once a running player is found and a file is named, says why the file
// cannot be played: the running player is then left untouched. waitMs is how long to wait for a
// player that holds the session but has not yet taken its bus name; if its claim comes free
// meanwhile, this start claims the session itself.
HandOver handOverToRunningPlayer(const std::string& commandLine, const FileCheck& cannotOpen = {},
                                 int waitMs = 0);

// Several files or folders (absolute paths), or any number with enqueue: the running player's
// queue becomes them, or with enqueue they are added to it. Files that cannot be opened are
// the running player's to skip.
HandOver handOverToRunningPlayer(const std::vector<std::string>& names, bool enqueue,
                                 int waitMs = 0);

// Empty when path names a regular file this process can read; otherwise why not, as strerror
// says it ("No such file or directory", "Permission denied", "Is a directory", ...).
std::string cannotOpenReason(const std::string& path);

// A file:// URI for an absolute path, every byte outside the unreserved characters and "/"
// percent-encoded.
std::string fileUri(const std::string& path);
