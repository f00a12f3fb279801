#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The zemplay developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the real program's window as a screen reader does: over AT-SPI.

Run inside a private session bus (dbus-run-session). Starts its own X server, the
accessibility bus and the program on TRACK, then checks every control's role, name and
description as the registry reports them, that the position and volume descriptions follow
playback and the user, and that the change events a screen reader listens to arrive.

usage: read_window.py PROGRAM TRACK SECONDS   (SECONDS: the track's length)
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time

LIMIT = 10.0  # seconds any one condition may take; only a broken build waits this long


class Failed(Exception):
    pass


def wait_for(what, condition, pump=lambda: None, limit=LIMIT):
    deadline = time.monotonic() + limit
    while True:
        pump()
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failed("timed out waiting for " + what)
        time.sleep(0.05)


def start_x_server(work):
    """A private X server on a display it picks itself, so none in use is taken."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten",
         "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reply:
        number = reply.readline().strip()
    if not number:
        server.kill()
        raise Failed("Xvfb did not start (scripts/dev installs xvfb)")
    return server, ":" + number


def session_bus_has(name):
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "NameHasOwner", GLib.Variant("(s)", (name,)),
                          None, Gio.DBusCallFlags.NONE, -1, None)
    return reply.unpack()[0]


def find_application(pyatspi, pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == "zemplay" and app.get_process_id() == pid:
            return app
    return None


def controls_of(pyatspi, app):
    """Every object below the application, by (role, name)."""
    found = {}

    def walk(node):
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is None:
                continue
            found.setdefault((child.getRoleName(), child.name), child)
            walk(child)

    walk(app)
    return found


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    program, track, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        sys.exit("run me under dbus-run-session")
    length = "0:%02d" % seconds
    children = []
    failures = []
    with tempfile.TemporaryDirectory() as work:
        try:
            x_server, display = start_x_server(work)
            children.append(x_server)
            runtime = os.path.join(work, "runtime")
            os.mkdir(runtime, 0o700)
            env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime,
                       XDG_CONFIG_HOME=os.path.join(work, "config"))
            # Only this session's accessibility bus, never the desktop's.
            env.pop("AT_SPI_BUS_ADDRESS", None)
            env.pop("WAYLAND_DISPLAY", None)
            os.environ.clear()
            os.environ.update(env)

            launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher",
                                         "--launch-immediately"], env=env)
            children.append(launcher)
            wait_for("the accessibility bus", lambda: session_bus_has("org.a11y.Bus"))

            import pyatspi
            from gi.repository import GLib
            context = GLib.MainContext.default()

            def pump():
                while context.iteration(False):
                    pass

            described = []  # (name, new description) of every description change event

            def on_description(event):
                # Qt sends the object, not the new text, as the event's value: a screen reader
                # reads the description back, and so does this.
                described.append((event.source.name, event.source.description))

            pyatspi.Registry.registerEventListener(
                on_description, "object:property-change:accessible-description")

            zemplay = subprocess.Popen(
                [program, track],
                env=dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                         SDL_AUDIODRIVER="dummy"))
            children.append(zemplay)
            app = wait_for("zemplay in the registry",
                           lambda: find_application(pyatspi, zemplay.pid), pump)
            # Whole once the menu bar, made last, is there.
            def whole_window():
                found = controls_of(pyatspi, app)
                return found if ("menu item", "Version(A)") in found else None

            controls = wait_for("the window's controls", whole_window, pump)

            def control(role, name):
                if (role, name) not in controls:
                    raise Failed("no %s named %r" % (role, name))
                return controls[(role, name)]

            def check(what, actual, expected):
                ok = (re.fullmatch(expected, actual) if isinstance(expected, re.Pattern)
                      else actual == expected)
                print("%-34s %-40r %s" % (what, actual, "ok" if ok else "expected %r" % (
                    expected.pattern if isinstance(expected, re.Pattern) else expected)))
                if not ok:
                    failures.append(what)

            played = re.compile(r"0:0[1-9] of " + length)
            table = [
                ("push button", "Open", "Chooses audio files and plays them in turn"),
                ("push button", "Play",
                 "Plays the track from the start, or resumes it when paused"),
                ("push button", "Pause", "Pauses the track where it is"),
                ("push button", "Stop",
                 "Stops the track; Play starts it again from the beginning"),
                ("text", "Title", "The title of the open track"),
                ("scroll bar", "Position", re.compile(r"0:0\d of " + length)),
                ("scroll bar", "Volume", "100%"),
                ("image", "Repeat", "Repeat is off"),
                ("animation", "Analyzer",
                 "A dancer that moves to the music while the analyzer is on"),
            ]
            for role, name, description in table:
                check("%s %r" % (role, name), control(role, name).description, description)

            title = control("text", "Title").queryText()
            check("title text", title.getText(0, -1), os.path.basename(track))

            # Repeat first, so that the track keeps playing however slowly this runs.
            repeat = control("image", "Repeat")
            showing = lambda: repeat.getState().contains(pyatspi.STATE_SHOWING)
            check("repeat mark hidden", "showing" if showing() else "hidden", "hidden")
            control("menu item", "Repeat(R)").queryAction().doAction(0)
            wait_for("the repeat mark to show", showing, pump)
            check("repeat mark after Repeat", repeat.description,
                  "Repeat is on: the track starts again at its end")
            position = control("scroll bar", "Position")
            wait_for("the position to move", lambda: played.fullmatch(position.description),
                     pump)
            check("position after a moment", position.description, played)
            check("position's maximum, in seconds", position.queryValue().maximumValue, seconds)
            wait_for("the position's change event",
                     lambda: any(n == "Position" and played.fullmatch(d) for n, d in described),
                     pump)
            print("position change announced          ok")

            # As a screen reader moves a slider: through its value.
            volume = control("scroll bar", "Volume")
            volume.queryValue().currentValue = 40
            wait_for("the volume's description", lambda: volume.description == "40%", pump)
            wait_for("the volume's change event", lambda: ("Volume", "40%") in described, pump)
            check("volume after the user set 40", volume.description, "40%")
            print("volume change announced            ok")

        except Failed as failure:
            print("FAILED:", failure)
            failures.append(str(failure))
        finally:
            for child in reversed(children):
                if child.poll() is None:
                    child.send_signal(signal.SIGTERM)
                    try:
                        child.wait(5)
                    except subprocess.TimeoutExpired:
                        child.kill()
                        child.wait()
    if failures:
        sys.exit("failed: " + ", ".join(failures))


if __name__ == "__main__":
    main()
