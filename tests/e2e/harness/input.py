"""Real pointer and keyboard input on the private desktop: xdotool on X11, the project's own virtual
pointer and keyboard client on Wayland. Coordinates are the desktop's: root pixels on X11, layout
(logical) pixels on Wayland."""

import os
import subprocess
import time

from .application import require_binary
from .processes import close_input


class XInput:
    def __init__(self, desktop):
        self.desktop = desktop

    def _run(self, *argv):
        self.desktop.run(["xdotool", *[str(a) for a in argv]], timeout=60)

    def to(self, x, y):
        self._run("mousemove", x, y)

    def by(self, dx, dy):
        self._run("mousemove_relative", "--", dx, dy)

    def down(self, button=1):
        self._run("mousedown", button)

    def up(self, button=1):
        self._run("mouseup", button)

    def click(self, button=1, repeat=1, delay=80):
        self._run("click", "--repeat", repeat, "--delay", delay, button)

    def keys(self, *combos):
        self._run("key", *combos)

    def type(self, text, delay=12):
        """delay: ms between keys (xdotool's own default)."""
        self._run("type", "--delay", delay, "--", text)

    def stop(self):
        pass


class WaylandInput:
    """One long-lived velmora-wayland-input: the compositor sees one pointer and one keyboard that keep
    their state (position, held buttons) between calls, as a user's would."""

    def __init__(self, desktop, width, height):
        self.desktop = desktop
        with open(os.path.join(desktop.root, "input.log"), "wb") as log:
            self.proc = subprocess.Popen([require_binary("velmora-wayland-input"), str(width), str(height)],
                                         env=desktop.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log,
                                         text=True, bufsize=1, start_new_session=True)
        ready = self.proc.stdout.readline().strip()
        if ready != "ready":
            raise RuntimeError(f"velmora-wayland-input did not start: {ready} {desktop.log('input.log')}")
        self._send(f"pace {self.PACE}")

    # ms between typed characters. The compositor holds 4 KiB of events for a client (libwayland 1.21)
    # and drops the connection of one that falls further behind: unpaced, a line of text overflows that
    # while the app paints.
    PACE = 4

    def pace(self, ms):
        """ms between typed characters from now on; 0 sends a line as fast as the compositor takes it."""
        self._send(f"pace {ms}")

    def _send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        if answer != "ok":
            raise AssertionError(f"velmora-wayland-input: {line!r} -> {answer!r}")

    def to(self, x, y):
        self._send(f"to {x} {y}")

    def by(self, dx, dy):
        self._send(f"by {dx} {dy}")

    def down(self, button=1):
        self._send(f"down {button}")

    def up(self, button=1):
        self._send(f"up {button}")

    def click(self, button=1, repeat=1, delay=80):
        for i in range(repeat):
            if i:
                time.sleep(delay / 1000)
            self.down(button)
            self.up(button)

    def keys(self, *combos):
        for combo in combos:
            self._send(f"key {combo}")

    def type(self, text, delay=None):
        """Each key once the compositor has the one before, PACE ms apart (delay is X11's)."""
        assert "\n" not in text, "one line at a time"
        self._send(f"type {text}")

    def stop(self):
        if self.proc.poll() is None:
            close_input(self.proc)
