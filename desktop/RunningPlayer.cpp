// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunningPlayer.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace {

constexpr const char* kService = "org.mpris.MediaPlayer2.zemplay";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kQueueInterface = "io.github.zemplay.Queue";
// A running player answers in milliseconds; one that is stuck must not hold this start long.
constexpr int kAnswerMs = 3000;
// How often a start waiting for the session's player looks for it on the bus.
constexpr auto kLookAgain = std::chrono::milliseconds(20);

// The session's claim: one lock file per session bus, so private buses (tests, nested
// sessions) each have their own player.
int claimFile = -1;

// $XDG_RUNTIME_DIR, or else a folder of this user's own in /tmp, made as a runtime folder is:
// owned by the user, no one else's to enter, not a link.
std::string runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return runtime;
    const std::string folder = "/tmp/zemplay-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::getuid() || (status.st_mode & 077) != 0)
        return {};
    return folder;
}

std::string claimPath() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address)
        return {};
    const std::string folder = runtimeFolder();
    if (folder.empty())
        return {};
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char* c = address; *c; ++c)
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "/zemplay-%016" PRIx64 ".lock", hash);
    return folder + name;
}

struct Bus {
    DBusConnection* connection = nullptr;
    ~Bus() {
        if (connection) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
    }
};

struct Error {
    DBusError error;
    Error() { dbus_error_init(&error); }
    ~Error() { dbus_error_free(&error); }
    std::string text() const {
        return std::string(error.name ? error.name : "") + ": " +
               (error.message ? error.message : "");
    }
};

// Calls a method with at most one string argument and waits for its answer; the reply, or
// nullptr with error set.
DBusMessage* call(DBusConnection* bus, const char* destination, const char* path,
                  const char* interface, const char* method, const char* argument, Error& error) {
    DBusMessage* message = dbus_message_new_method_call(destination, path, interface, method);
    if (!message)
        return nullptr;
    dbus_message_set_auto_start(message, false);
    if (argument)
        dbus_message_append_args(message, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(bus, message, kAnswerMs, &error.error);
    dbus_message_unref(message);
    return reply;
}

} // namespace

std::string fileUri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || std::strchr("-._~/", byte) != nullptr;
        if (plain && byte != 0) {
            uri += c;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 0x0F];
        }
    }
    return uri;
}

SessionClaim claimSession() {
    if (claimFile >= 0)
        return SessionClaim::Claimed;
    const std::string path = claimPath();
    if (path.empty())
        return SessionClaim::NoLock;
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
        return SessionClaim::NoLock;
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(file);
        return held ? SessionClaim::HeldElsewhere : SessionClaim::NoLock;
    }
    // Held, open, until the process ends; the system releases it however that happens.
    claimFile = file;
    return SessionClaim::Claimed;
}

std::string cannotOpenReason(const std::string& path) {
    if (path.empty())
        return std::strerror(ENOENT);
    // Non-blocking, so a FIFO or a device cannot hold the start.
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file < 0)
        return std::strerror(errno);
    struct stat status {};
    const int statError = ::fstat(file, &status) == 0 ? 0 : errno;
    ::close(file);
    if (statError != 0)
        return std::strerror(statError);
    if (S_ISDIR(status.st_mode))
        return std::strerror(EISDIR);
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    return {};
}

namespace {

// The player that holds the session's name, waiting up to waitMs for it to take it; nothing
// when there is none to hand over to (outcome says why).
std::optional<HandOver> findRunningPlayer(DBusConnection* bus, int waitMs, std::string& player) {
    // The player that claimed the session may still be loading its window: wait for its name,
    // unless it ends first and leaves the session to this start.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        Error lookup;
        DBusMessage* reply = call(bus, DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                  "GetNameOwner", kService, lookup);
        const char* owner = nullptr;
        if (reply && dbus_message_get_args(reply, &lookup.error, DBUS_TYPE_STRING, &owner,
                                           DBUS_TYPE_INVALID))
            player = owner;
        if (reply)
            dbus_message_unref(reply);
        if (!player.empty())
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= giveUp)
            return HandOver{
                waitMs > 0 ? HandOver::Outcome::Failed : HandOver::Outcome::NoRunningPlayer,
                waitMs > 0 ? "the session's player did not come onto the bus" : lookup.text()};
        if (claimSession() == SessionClaim::Claimed)
            return HandOver{HandOver::Outcome::NoRunningPlayer, {}};
        std::this_thread::sleep_for(kLookAgain);
    }
}

// The session bus, private to this start; nothing with the reason when there is none.
DBusConnection* sessionBus(Error& error) {
    // Only the launcher's own signal handling counts; the bus connection leaves it alone.
    dbus_connection_set_change_sigpipe(false);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error.error);
    if (bus)
        dbus_connection_set_exit_on_disconnect(bus, false);
    return bus;
}

} // namespace

HandOver handOverToRunningPlayer(const std::string& commandLine, const FileCheck& cannotOpen,
                                 int waitMs) {
    Error error;
    Bus bus;
    bus.connection = sessionBus(error);
    if (!bus.connection)
        return {HandOver::Outcome::NoSessionBus, error.text()};
    std::string player;
    if (std::optional<HandOver> none = findRunningPlayer(bus.connection, waitMs, player))
        return *none;
    if (!commandLine.empty() && cannotOpen) {
        if (const std::string why = cannotOpen(); !why.empty())
            return {HandOver::Outcome::CannotOpen, "cannot open " + commandLine + ": " + why};
    }

    // Both calls go to the process that owns the name now, even if it changes hands meanwhile.
    DBusMessage* reply = nullptr;
    // A relative path has no start folder to resolve against: that start plays it itself.
    if (!commandLine.empty() && commandLine.front() != '/')
        return {HandOver::Outcome::Failed, "no absolute path for " + commandLine};
    if (!commandLine.empty()) {
        const std::string uri = fileUri(commandLine);
        reply = call(bus.connection, player.c_str(), kPath, "org.mpris.MediaPlayer2.Player",
                     "OpenUri", uri.c_str(), error);
        if (!reply) {
            // The player checks the file again, and says why it would not take it.
            if (dbus_error_has_name(&error.error, DBUS_ERROR_INVALID_ARGS))
                return {HandOver::Outcome::CannotOpen, error.error.message};
            return {HandOver::Outcome::Failed, error.text()};
        }
        dbus_message_unref(reply);
    }
    // The file is the running player's now, whether its window comes up or not.
    reply = call(bus.connection, player.c_str(), kPath, "org.mpris.MediaPlayer2", "Raise", nullptr,
                 error);
    if (reply)
        dbus_message_unref(reply);
    else if (commandLine.empty())
        return {HandOver::Outcome::Failed, error.text()};
    return {HandOver::Outcome::HandedOver, {}};
}

HandOver handOverToRunningPlayer(const std::vector<std::string>& names, bool enqueue, int waitMs) {
    Error error;
    Bus bus;
    bus.connection = sessionBus(error);
    if (!bus.connection)
        return {HandOver::Outcome::NoSessionBus, error.text()};
    std::string player;
    if (std::optional<HandOver> none = findRunningPlayer(bus.connection, waitMs, player))
        return *none;
    std::vector<std::string> uris;
    for (const std::string& name : names) {
        // A relative path has no start folder to resolve against: that start plays it itself.
        if (name.empty() || name.front() != '/')
            return {HandOver::Outcome::Failed, "no absolute path for " + name};
        uris.push_back(fileUri(name));
    }
    DBusMessage* message = dbus_message_new_method_call(player.c_str(), kPath, kQueueInterface,
                                                        enqueue ? "Enqueue" : "Open");
    if (!message)
        return {HandOver::Outcome::Failed, "out of memory"};
    dbus_message_set_auto_start(message, false);
    DBusMessageIter arguments;
    DBusMessageIter list;
    dbus_message_iter_init_append(message, &arguments);
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING,
                                     &list);
    for (const std::string& uri : uris) {
        const char* text = uri.c_str();
        dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &text);
    }
    dbus_message_iter_close_container(&arguments, &list);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(bus.connection, message, kAnswerMs, &error.error);
    dbus_message_unref(message);
    if (!reply) {
        if (dbus_error_has_name(&error.error, DBUS_ERROR_INVALID_ARGS))
            return {HandOver::Outcome::CannotOpen, error.error.message};
        return {HandOver::Outcome::Failed, error.text()};
    }
    dbus_message_unref(reply);
    reply = call(bus.connection, player.c_str(), kPath, "org.mpris.MediaPlayer2", "Raise", nullptr,
                 error);
    if (reply)
        dbus_message_unref(reply);
    return {HandOver::Outcome::HandedOver, {}};
}
