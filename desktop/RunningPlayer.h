#pragma once

#include <string>

// One player per session. Before a start plays anything, it asks the session bus whether a
// zemplay already holds its MPRIS name; if so, that player takes the file (OpenUri, then
// Raise, the calls any MPRIS client could make) and this start ends. Plain libdbus: the
// launcher links no toolkit, so a start without a running player stays as quick as before.
struct HandOver {
    enum class Outcome {
        NoSessionBus,    // nothing to hand over to: this start is its own player
        NoRunningPlayer, // likewise
        HandedOver,      // the running player has the file, or was raised
        Failed,          // a player is running but did not take it; error says why
    };
    Outcome outcome = Outcome::NoSessionBus;
    std::string error;
};

// commandLine is the absolute path the launcher built, or empty to only raise the window.
HandOver handOverToRunningPlayer(const std::string& commandLine);

// A file:// URI for an absolute path, every byte outside the unreserved characters and "/"
// percent-encoded.
std::string fileUri(const std::string& path);
