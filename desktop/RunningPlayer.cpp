#include "RunningPlayer.h"

#include <dbus/dbus.h>

#include <cstring>

namespace {

constexpr const char* kService = "org.mpris.MediaPlayer2.zemplay";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
// A running player answers in milliseconds; one that is stuck must not hold this start long.
constexpr int kAnswerMs = 3000;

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

HandOver handOverToRunningPlayer(const std::string& commandLine) {
    // Only the launcher's own signal handling counts; the bus connection leaves it alone.
    dbus_connection_set_change_sigpipe(false);
    Error error;
    Bus bus;
    bus.connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error.error);
    if (!bus.connection)
        return {HandOver::Outcome::NoSessionBus, error.text()};
    dbus_connection_set_exit_on_disconnect(bus.connection, false);

    DBusMessage* reply = call(bus.connection, DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                              DBUS_INTERFACE_DBUS, "GetNameOwner", kService, error);
    const char* owner = nullptr;
    if (!reply ||
        !dbus_message_get_args(reply, &error.error, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID)) {
        if (reply)
            dbus_message_unref(reply);
        return {HandOver::Outcome::NoRunningPlayer, error.text()};
    }
    // Both calls go to the process that owns the name now, even if it changes hands meanwhile.
    const std::string player = owner;
    dbus_message_unref(reply);

    // A relative path has no start folder to resolve against: that start plays it itself.
    if (!commandLine.empty() && commandLine.front() != '/')
        return {HandOver::Outcome::Failed, "no absolute path for " + commandLine};
    if (!commandLine.empty()) {
        const std::string uri = fileUri(commandLine);
        reply = call(bus.connection, player.c_str(), kPath, "org.mpris.MediaPlayer2.Player",
                     "OpenUri", uri.c_str(), error);
        if (!reply)
            return {HandOver::Outcome::Failed, error.text()};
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
