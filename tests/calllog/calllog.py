#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The zemplay developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Plays scripted user sessions against a build of zemplay and compares the calls that change
the decoder library with the recorded ones.

The program runs on its own Xvfb display with a stand-in libvbmp3.so that forwards to the real
library and logs every call. Only the executable, its window and the library calls are used, so
the scripts keep working however the program is organised inside.

  calllog.py --build BUILD [--program-dir DIR] [--record] [--keep] [SESSION...]

--build takes every path from a build folder (the stand-in from
BUILD/tests/calllog/stand-in, the test files from BUILD/tests/fixtures/files, the program from
BUILD/bin); --program-dir then takes zemplay, libzemplay_window.so and libvbmp3.so from another
folder; --zemplay, --window, --library, --stand-in and --fixtures name single files.
Without --record each session's calls are compared with expected/SESSION.log and a diff is
printed when they differ; with --record the logs are written there instead.
"""

import argparse
import difflib
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))

# Calls that change the library; queries may come as often as the program likes.
MUTATING = ("init", "free", "open", "close", "play", "pause", "restart", "stop", "seek",
            "setVolume", "setFftWindow", "setPlaybackOptions")

MAIN_TITLE = "zemplay ver0.06"
DIALOG_TITLE = "Open"
MESSAGE_TITLE = "zemplay"

# Window geometry: a menu bar above a client area of 176x56 (216 with the analyzer).
CLIENT_HEIGHT = 56
NARROW_WIDTH = 176
WIDE_WIDTH = 216
VOLUME_BAR = (57, 32, 87, 9)
SEEK_BAR = (8, 42, 161, 9)
ARROW_WIDTH = 14  # the scroll bars' arrow buttons in Qt's style

TIMEOUT = 15.0  # for any one condition; generous for a loaded CI machine


def trace(what):
    if os.environ.get("CALLLOG_TRACE"):
        print("%.3f %s" % (time.monotonic(), what), file=sys.stderr, flush=True)


class SessionError(Exception):
    pass


def mutating_calls(lines):
    return [line for line in lines if line.split(" ", 1)[0] in MUTATING]


def wait_until(condition, what, timeout=TIMEOUT, interval=0.02):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise SessionError("timed out waiting for " + what)
        time.sleep(interval)


def write_long_track(path, seconds=240, rate=8000, tone=500):
    """A sine long enough that seek steps of 5 and 30 land inside it (one period, repeated)."""
    period = rate // tone
    one = b"".join(struct.pack("<h", round(16383 * math.sin(2 * math.pi * i / period)))
                   for i in range(period))
    with wave.open(path, "wb") as track:
        track.setnchannels(1)
        track.setsampwidth(2)
        track.setframerate(rate)
        track.writeframes(one * (seconds * rate // period))


class Display:
    """A private Xvfb server; -displayfd lets the server pick a free display itself."""

    def __init__(self, screen_folder):
        read_end, write_end = os.pipe()
        # -fbdir keeps the screen in a file, copied into the work folder of a failed session.
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
             "-nolisten", "tcp", "-noreset", "-fbdir", screen_folder],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.server.kill()
            raise SessionError("Xvfb did not start")
        self.name = ":" + number

    def close(self):
        self.server.terminate()
        try:
            self.server.wait(5)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()


class Session:
    """One run of the program: staging, the X11 user, the call log."""

    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.bin = os.path.join(work, "bin")
        self.media = os.path.join(work, "media")
        self.home = os.path.join(work, "home")
        self.log_path = os.path.join(work, "calls.log")
        self.output_path = os.path.join(work, "program-output.txt")
        self.runtime = os.path.join(work, "runtime")
        for folder in (self.bin, self.media, self.home, self.runtime):
            os.makedirs(folder, mode=0o700)
        # Copies, not links: the program finds its module and library beside /proc/self/exe.
        shutil.copy2(args.zemplay, os.path.join(self.bin, "zemplay"))
        shutil.copy2(args.window, os.path.join(self.bin, "libzemplay_window.so"))
        shutil.copy2(args.stand_in, os.path.join(self.bin, "libvbmp3.so"))
        for name in ("sine_s16_stereo.wav", "cbr_plain.mp3", "text.mp3"):
            shutil.copy2(os.path.join(args.fixtures, name), os.path.join(self.media, name))
        write_long_track(os.path.join(self.media, "long.wav"))
        trace("staged")
        self.display = None
        self.program = None
        self.window = None
        self.cursor = 0
        self.pointer = None

    # --- the program -------------------------------------------------------------------

    def environment(self):
        env = dict(os.environ)
        for name in list(env):
            if name.startswith(("QT_", "SDL_", "XDG_")):
                del env[name]
        env.update({
            "DISPLAY": self.display.name,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_RUNTIME_DIR": self.runtime,
            "SDL_AUDIODRIVER": "dummy",
            "QT_QPA_PLATFORM": "xcb",
            "CALLLOG_LIBRARY": self.args.library,
            "CALLLOG_FILE": self.log_path,
            "CALLLOG_MEDIA_DIR": self.media,
        })
        env.pop("XAUTHORITY", None)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def start(self, *program_args):
        if self.display is None:
            self.display = Display(self.runtime)
            trace("display " + self.display.name)
        with open(self.output_path, "ab") as output:
            self.program = subprocess.Popen([os.path.join(self.bin, "zemplay"), *program_args],
                                            cwd=self.media, env=self.environment(),
                                            stdout=output, stderr=subprocess.STDOUT)
        self.window = self.wait_window(MAIN_TITLE)
        wait_until(lambda: self.geometry(self.window)[1] > CLIENT_HEIGHT, "the menu bar")

    def media_path(self, name):
        return os.path.join(self.media, name)

    def check_running(self):
        if self.program is not None and self.program.poll() is not None:
            code = self.program.returncode
            self.program = None
            raise SessionError("the program ended unexpectedly with status %d" % code)

    def output_tail(self, count=20):
        try:
            with open(self.output_path, errors="replace") as output:
                return output.read().splitlines()[-count:]
        except FileNotFoundError:
            return []

    def wait_exit(self, status=0):
        try:
            code = self.program.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            raise SessionError("the program did not end")
        self.program = None
        if code != status:
            raise SessionError("the program ended with status %d, not %d" % (code, status))

    def terminate(self):
        self.program.send_signal(signal.SIGTERM)
        self.wait_exit()

    def close(self, failed=False):
        trace("closing")
        if failed and self.display is not None:
            screen = os.path.join(self.runtime, "Xvfb_screen0")
            if os.path.exists(screen):
                shutil.copyfile(screen, os.path.join(self.work, "screen.xwd"))
        if self.program is not None:
            self.program.kill()
            self.program.wait()
        if self.display is not None:
            self.display.close()

    # --- X11 ---------------------------------------------------------------------------

    def xdotool(self, *words):
        trace("xdotool " + " ".join(map(str, words)))
        result = subprocess.run(["xdotool", *map(str, words)], env=self.environment(),
                                capture_output=True, text=True)
        return result.stdout

    def windows(self, title=None):
        found = [int(w) for w in
                 self.xdotool("search", "--onlyvisible", "--pid", self.program.pid).split()]
        # xdotool's own name filter also matches other properties, so titles are compared here.
        if title is not None:
            found = [w for w in found if self.xdotool("getwindowname", w).rstrip("\n") == title]
        return found

    def wait_window(self, title):
        def shown():
            self.check_running()
            return self.windows(title)

        found = wait_until(shown, "a window called " + repr(title))
        return found[0]

    def wait_gone(self, window):
        wait_until(lambda: window not in self.windows(), "window %d to close" % window)

    def geometry(self, window):
        shell = self.xdotool("getwindowgeometry", "--shell", window)
        width = re.search(r"^WIDTH=(\d+)", shell, re.M)
        height = re.search(r"^HEIGHT=(\d+)", shell, re.M)
        if not width or not height:
            return (0, 0)
        return (int(width.group(1)), int(height.group(1)))

    def menu_bar_height(self):
        return max(self.geometry(self.window)[1] - CLIENT_HEIGHT, 0)

    def focus(self, window):
        # No window manager: the focus is ours to give, and closing a dialog leaves it nowhere.
        def focused():
            self.check_running()
            self.xdotool("windowfocus", "--sync", window)
            return self.xdotool("getwindowfocus").strip() == str(window)

        wait_until(focused, "the focus")

    def key(self, *keys, window=None):
        self.focus(window or self.window)
        self.xdotool("key", "--delay", 30, *keys)

    def point(self, x, y):
        """Moves the pointer to client coordinates of the main window."""
        target = (self.window, x, y + self.menu_bar_height())
        # --sync waits for the pointer to move, which it never does when already there.
        if target != self.pointer:
            self.xdotool("mousemove", "--window", target[0], "--sync", target[1], target[2])
            self.pointer = target

    def click(self, x, y):
        self.point(x, y)
        self.xdotool("click", 1)

    def press(self, x, y):
        self.point(x, y)
        self.xdotool("mousedown", 1)

    def release(self):
        self.xdotool("mouseup", 1)

    def wait_width(self, width):
        wait_until(lambda: self.geometry(self.window)[0] == width, "a window width of %d" % width)

    # --- the call log ------------------------------------------------------------------

    def lines(self):
        try:
            with open(self.log_path) as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_call(self, pattern, timeout=TIMEOUT):
        """Waits for a call matching pattern after the last one waited for, and returns it."""
        rule = re.compile(pattern)
        trace("waiting for " + pattern)

        def find():
            self.check_running()
            lines = self.lines()
            for index in range(self.cursor, len(lines)):
                if rule.match(lines[index]):
                    self.cursor = index + 1
                    return lines[index]
            return None

        return wait_until(find, "a call matching " + repr(pattern), timeout)

    def expect_quiet(self, seconds):
        """Lets time pass and fails if a call that changes the library comes meanwhile."""
        start = len(self.lines())
        time.sleep(seconds)
        late = mutating_calls(self.lines()[start:])
        if late:
            raise SessionError("unexpected calls: " + ", ".join(late))

    # --- what a user does ----------------------------------------------------------------

    def open_with_dialog(self, path, by_button=False):
        if by_button:
            self.click(144 + 12, 8 + 8)
        else:
            self.key("e")
        dialog = self.wait_window(DIALOG_TITLE)
        self.focus(dialog)
        self.xdotool("type", "--delay", 20, path)
        # The name field's completer may show a list; Return then only closes the list.
        deadline = time.monotonic() + TIMEOUT
        while dialog in self.windows():
            if time.monotonic() > deadline:
                raise SessionError("the open dialog did not accept " + path)
            time.sleep(0.3)
            popups = [w for w in self.windows() if w not in (self.window, dialog)]
            if popups:
                self.xdotool("key", "Return")
                wait_until(lambda: not any(w in self.windows() for w in popups),
                           "the completion list to close")
                continue
            self.key("Return", window=dialog)
            try:
                wait_until(lambda: dialog not in self.windows(), "the dialog to close", 3)
            except SessionError:
                pass

    def cancel_dialog(self):
        self.key("e")
        dialog = self.wait_window(DIALOG_TITLE)
        self.key("Escape", window=dialog)
        self.wait_gone(dialog)

    def menu(self, x, item_key):
        """Opens a menu of the menu bar by a click and picks an item by its access key."""
        before = set(self.windows())
        self.point(x, -(self.menu_bar_height() // 2 + 1))
        self.xdotool("click", 1)
        popup = wait_until(lambda: [w for w in self.windows() if w not in before],
                           "the menu to open")[0]
        self.xdotool("key", item_key)
        return popup

    def about(self):
        self.key("alt+a")
        box = self.wait_window(MESSAGE_TITLE)
        self.key("Return", window=box)
        self.wait_gone(box)

    def quit_by_menu(self):
        self.menu(20, "q")
        self.wait_exit()

    def groove_point(self, bar, fraction):
        """A point on a scroll bar's groove, 0 its left end and 1 its right, arrows aside."""
        x, y, w, h = bar
        inner = ARROW_WIDTH + 3
        return (x + inner + round(fraction * (w - 2 * inner)), y + h // 2)

    def drag(self, start, moves):
        self.press(*start)
        for x in moves:
            self.point(x, start[1])
        self.release()


def run_session(session, script):
    try:
        script(session)
    except BaseException:
        session.close(failed=True)
        raise
    session.close()
    return mutating_calls(session.lines())


# --- the sessions ------------------------------------------------------------------------


def start_without_file(s):
    """Start empty, open through the dialog, cancel it, a failed open, quit by the menu."""
    s.start()
    s.wait_call("setFftWindow")
    s.open_with_dialog(s.media_path("cbr_plain.mp3"))
    s.wait_call(r"open .*cbr_plain")
    s.wait_call("play")
    s.cancel_dialog()
    s.open_with_dialog(s.media_path("text.mp3"))
    s.wait_call(r"open .*text.mp3")
    s.key("x")  # nothing is open: no call
    s.expect_quiet(0.5)
    s.open_with_dialog(s.media_path("sine_s16_stereo.wav"))
    s.wait_call(r"open .*sine_s16")
    s.wait_call("play")
    s.quit_by_menu()


def start_with_file(s):
    """Start with a file, play it out, play again, about box, quit by SIGTERM."""
    s.start(s.media_path("cbr_plain.mp3"))
    s.wait_call("play")
    s.wait_call(r"getState -> 0")
    s.expect_quiet(1.5)  # the poll sees the end and stays stopped
    s.key("x")
    s.wait_call("play")
    s.about()
    s.terminate()


def start_with_unplayable_file(s):
    """A failed open from the command line; the dialog, from its button, opens a good one."""
    s.start(s.media_path("text.mp3"))
    s.wait_call(r"open .*text.mp3")
    s.key("x")
    s.expect_quiet(0.5)
    s.open_with_dialog(s.media_path("sine_s16_stereo.wav"), by_button=True)
    s.wait_call(r"open .*sine_s16")
    s.wait_call("play")
    s.quit_by_menu()


def transport(s):
    """Play, pause, resume, stop, play again, by keys and by buttons."""
    s.start(s.media_path("long.wav"))
    s.wait_call("play")
    s.key("c")
    s.wait_call("pause")
    s.key("x")
    s.wait_call("restart")
    s.key("v")
    s.wait_call("stop")
    s.key("x")
    s.wait_call("play")
    s.click(32 + 12, 24 + 8)  # Pause
    s.wait_call("pause")
    s.click(32 + 12, 24 + 8)  # Pause while paused: nothing
    s.expect_quiet(0.3)
    s.click(8 + 12, 24 + 8)  # Play resumes
    s.wait_call("restart")
    s.click(144 + 12, 24 + 8)  # Stop
    s.wait_call("stop")
    s.click(144 + 12, 24 + 8)  # Stop while stopped: nothing
    s.expect_quiet(0.3)
    s.click(8 + 12, 24 + 8)  # Play
    s.wait_call("play")
    s.quit_by_menu()


def seeking(s):
    """Seek by drag, arrow keys and page clicks, all while paused so no value depends on time.
    The drags start from an end and go past the other, so the thumb's size does not matter."""
    s.start(s.media_path("long.wav"))
    s.wait_call("play")
    s.key("c")
    s.wait_call("pause")
    left, y = s.groove_point(SEEK_BAR, 0)
    right, _ = s.groove_point(SEEK_BAR, 1)
    s.drag((left, y), [left + 30, left + 70, right, right + 40])
    s.wait_call(r"seek ")
    s.drag((right, y), [right - 30, right - 70, left, left - 40])
    s.wait_call(r"seek ")
    s.key("Right")  # the drag gave the bar the focus
    s.wait_call(r"seek ")
    s.key("Right")
    s.wait_call(r"seek ")
    s.click(*s.groove_point(SEEK_BAR, 0.95))  # the trough right of the thumb: a page on
    s.wait_call(r"seek ")
    s.key("Left")
    s.wait_call(r"seek ")
    s.click(*s.groove_point(SEEK_BAR, 0))  # and left of it: a page back
    s.wait_call(r"seek ")
    s.key("x")
    s.wait_call("restart")
    s.key("v")
    s.wait_call("stop")
    s.terminate()


def volume(s):
    """Volume by drag, arrow keys and page clicks. As with seeking, the drags run from one end
    past the other and the page clicks fall well clear of the thumb, whatever its size."""
    s.start(s.media_path("long.wav"))
    s.wait_call("play")
    left, y = s.groove_point(VOLUME_BAR, 0)
    right, _ = s.groove_point(VOLUME_BAR, 1)
    # The volume follows the thumb while it is dragged, then is set once more on release.
    s.press(right, y)  # the thumb starts at the maximum
    s.point(left - 20, y)
    s.wait_call("setVolume")
    s.release()
    s.wait_call("setVolume")
    s.press(left, y)
    s.point(right + 20, y)
    s.wait_call("setVolume")
    s.release()
    s.wait_call("setVolume")
    s.key("Left")  # the drag gave the bar the focus
    s.wait_call("setVolume")
    s.key("Left")
    s.wait_call("setVolume")
    s.key("Right")
    s.wait_call("setVolume")
    s.click(left, y)  # the trough left of the thumb: a page down
    s.wait_call("setVolume")
    s.click(left, y)
    s.wait_call("setVolume")
    s.click(right, y)  # and right of it: a page up
    s.wait_call("setVolume")
    s.key("v")
    s.wait_call("stop")
    s.quit_by_menu()


def wheel(s):
    """The wheel over both bars: up and right are louder and later, down and left quieter and
    earlier, three small steps a notch. Paused, and the seek bar first dragged to its end, so no
    value depends on time."""
    s.start(s.media_path("long.wav"))
    s.wait_call("play")
    s.key("c")
    s.wait_call("pause")
    left, y = s.groove_point(SEEK_BAR, 0)
    right, _ = s.groove_point(SEEK_BAR, 1)
    s.drag((left, y), [left + 30, left + 70, right, right + 40])
    s.wait_call(r"seek ")
    for bar, call in ((SEEK_BAR, r"seek "), (VOLUME_BAR, "setVolume")):
        s.point(*s.groove_point(bar, 0.5))
        for button in (5, 5, 4, 6, 7):  # down, down, up, left, right
            s.xdotool("click", button)
            s.wait_call(call)
    s.key("v")
    s.wait_call("stop")
    s.quit_by_menu()


def repeat(s):
    """Repeat on: the library loops the 2 s track by itself, with no new play at its end; off:
    the track ends at its end and stays stopped. Loudness switched on by its key."""
    s.start()
    s.wait_call("setFftWindow")
    s.key("r")
    s.wait_call("setPlaybackOptions 1")
    s.open_with_dialog(s.media_path("sine_s16_stereo.wav"))
    s.wait_call(r"open .*sine_s16")
    s.wait_call("play")
    s.expect_quiet(2.5)  # past the end: still the same play
    s.key("r")
    s.wait_call("setPlaybackOptions 0")
    s.wait_call(r"getState -> 0")
    s.expect_quiet(1.5)
    s.menu(20, "r")  # repeat back on by the menu: nothing plays until asked
    s.wait_call("setPlaybackOptions 1")
    s.expect_quiet(0.5)
    s.key("l")
    s.wait_call("setPlaybackOptions 3")
    s.key("x")
    s.wait_call("play")
    s.expect_quiet(2.5)
    s.terminate()


def analyzer(s):
    """The analyzer on and off while playing and while paused."""
    s.start(s.media_path("long.wav"))
    s.wait_call("play")
    s.key("z")
    s.wait_width(WIDE_WIDTH)
    s.wait_call("getSpectrum")
    s.key("z")
    s.wait_width(NARROW_WIDTH)
    s.key("c")
    s.wait_call("pause")
    s.key("z")
    s.wait_width(WIDE_WIDTH)
    s.key("x")
    s.wait_call("restart")
    s.wait_call("getSpectrum")
    s.key("c")
    s.wait_call("pause")
    s.menu(20, "z")
    s.wait_width(NARROW_WIDTH)
    s.key("x")
    s.wait_call("restart")
    s.key("v")
    s.wait_call("stop")
    s.quit_by_menu()


SESSIONS = {
    "start_without_file": start_without_file,
    "start_with_file": start_with_file,
    "start_with_unplayable_file": start_with_unplayable_file,
    "transport": transport,
    "seeking": seeking,
    "volume": volume,
    "wheel": wheel,
    "repeat": repeat,
    "analyzer": analyzer,
}


def read_lines(path):
    try:
        with open(path) as recorded:
            return recorded.read().splitlines()
    except FileNotFoundError:
        return []


def print_diff(expected, calls):
    sys.stdout.writelines(line + "\n" for line in difflib.unified_diff(
        expected, calls, "recorded", "this build", n=len(expected) + len(calls), lineterm=""))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", help="a build folder: every path below defaults into it")
    parser.add_argument("--program-dir",
                        help="a folder holding zemplay, libzemplay_window.so and libvbmp3.so")
    parser.add_argument("--zemplay")
    parser.add_argument("--window", help="libzemplay_window.so")
    parser.add_argument("--stand-in", help="the logging libvbmp3.so")
    parser.add_argument("--library", help="the real libvbmp3.so")
    parser.add_argument("--fixtures", help="the generated test files")
    parser.add_argument("--expected", default=os.path.join(HERE, "expected"),
                        help="folder of recorded logs (default: expected/ beside this script)")
    parser.add_argument("--record", action="store_true", help="write the logs instead")
    parser.add_argument("--keep", action="store_true", help="keep the work folders")
    parser.add_argument("sessions", nargs="*", help="default: all of " + ", ".join(SESSIONS))
    args = parser.parse_args()
    defaults = {}
    if args.build:
        defaults = {
            "zemplay": os.path.join(args.build, "bin", "zemplay"),
            "window": os.path.join(args.build, "bin", "libzemplay_window.so"),
            "library": os.path.join(args.build, "bin", "libvbmp3.so"),
            "stand_in": os.path.join(args.build, "tests", "calllog", "stand-in", "libvbmp3.so"),
            "fixtures": os.path.join(args.build, "tests", "fixtures", "files"),
        }
    if args.program_dir:
        defaults.update({
            "zemplay": os.path.join(args.program_dir, "zemplay"),
            "window": os.path.join(args.program_dir, "libzemplay_window.so"),
            "library": os.path.join(args.program_dir, "libvbmp3.so"),
        })
    for name in ("zemplay", "window", "stand_in", "library", "fixtures", "expected"):
        value = getattr(args, name) or defaults.get(name)
        if not value:
            parser.error("--%s is needed (or --build)" % name.replace("_", "-"))
        if not os.path.exists(value):
            parser.error("%s does not exist" % value)
        setattr(args, name, os.path.abspath(value))

    names = args.sessions or list(SESSIONS)
    unknown = [n for n in names if n not in SESSIONS]
    if unknown:
        parser.error("unknown session: " + ", ".join(unknown) + "; known: " +
                     ", ".join(SESSIONS))

    failed = []
    for name in names:
        work = tempfile.mkdtemp(prefix="calllog-%s-" % name)
        session = Session(args, work)
        started = time.monotonic()
        try:
            calls = run_session(session, SESSIONS[name])
        except SessionError as error:
            print("%s: FAILED: %s" % (name, error))
            calls = mutating_calls(session.lines())
            if args.record:
                print("  calls so far:\n    " + "\n    ".join(calls))
            else:
                print("  calls so far against the recorded ones:")
                print_diff(read_lines(os.path.join(args.expected, name + ".log")), calls)
            tail = session.output_tail()
            if tail:
                print("  the program's last output:\n    " + "\n    ".join(tail))
            print("  work folder kept (screen.xwd: the screen when it stopped): " + work)
            failed.append(name)
            continue
        seconds = time.monotonic() - started
        expected_path = os.path.join(args.expected, name + ".log")
        if args.record:
            with open(expected_path, "w") as out:
                out.write("\n".join(calls) + "\n")
            print("%s: recorded %d calls (%.1f s)" % (name, len(calls), seconds))
        else:
            expected = read_lines(expected_path)
            if calls != expected:
                print("%s: the calls that change the library differ from %s:" %
                      (name, expected_path))
                print_diff(expected, calls)
                print("  full log: " + session.log_path)
                failed.append(name)
                continue
            print("%s: same %d calls (%.1f s)" % (name, len(calls), seconds))
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    if failed:
        print("failed: " + ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
