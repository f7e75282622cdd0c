"""Fake desktop services that speak the real protocol: default applications, the file manager."""

import json
import os
import select
import subprocess
import sys
import threading
import time

from .processes import poll_until, stop_process
from .application import E2E_DIR


class DefaultApps:
    """Fake default applications in a test HOME, recording what they are asked to open.

    "browser" handles http, https and mailto; "folders" handles directories; "phone" handles tel and
    sms; "remote" handles ssh and smb, which a page must never reach.
    """

    TYPES = {
        "browser": ("x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto"),
        "folders": ("inode/directory",),
        "phone": ("x-scheme-handler/tel", "x-scheme-handler/sms"),
        "remote": ("x-scheme-handler/ssh", "x-scheme-handler/smb"),
    }

    def __init__(self, env):
        root = env.get("VELMORA_TEST_DIR") or env["HOME"]
        self.record = os.path.join(root, "opened.log")
        script = os.path.join(root, "record-open")
        with open(script, "w") as f:
            f.write('#!/bin/sh\n'
                    'name="$1"; shift\n'
                    f'for a in "$@"; do printf "%s %s\\n" "$name" "$a" >> "{self.record}"; done\n')
        os.chmod(script, 0o755)
        apps = os.path.join(env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        defaults = []
        for name, types in self.TYPES.items():
            desktop_id = f"velmora-e2e-{name}.desktop"
            with open(os.path.join(apps, desktop_id), "w") as f:
                f.write("[Desktop Entry]\nType=Application\n"
                        f"Name=E2E {name}\nExec={script} {name} %u\n"
                        f"MimeType={';'.join(types)};\nNoDisplay=true\n")
            defaults += [f"{t}={desktop_id}" for t in types]
        with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + "\n".join(defaults) + "\n")

    def opened(self):
        """[(handler, argument), ...] in the order they were asked."""
        try:
            with open(self.record) as f:
                return [tuple(line.rstrip("\n").split(" ", 1)) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def wait_opened(self, count=1, timeout=15):
        """The first `count` openings, once there are at least that many."""
        return poll_until(lambda: self.opened()[:count] if len(self.opened()) >= count else None, timeout,
                          f"{count} opening(s) recorded in {self.record}")


class FileManager:
    """A fake org.freedesktop.FileManager1 on the shared session bus, recording every call."""

    NAME = "org.freedesktop.FileManager1"
    SCRIPT = "fake_file_manager.py"
    LOG = "file-manager.log"

    def __init__(self, desktop):
        self.desktop = desktop
        self.calls = []
        self.closed = False
        self.cond = threading.Condition()
        # One owner at a time: a leftover would answer in this one's place.
        poll_until(lambda: not desktop.name_has_owner(self.NAME), 10, f"{self.NAME} to be free")
        self.log_name = self.LOG
        script = os.path.join(E2E_DIR, self.SCRIPT)
        self.proc = desktop._spawn([sys.executable, script], self.log_name, stdout=subprocess.PIPE)
        ready, _, _ = select.select([self.proc.stdout], [], [], 20)
        first = self.proc.stdout.readline().decode().strip() if ready else ""
        if first != "READY":
            stop_process(self.proc)
            raise RuntimeError(f"{self.SCRIPT} said {first!r}, not READY: {desktop.log(self.log_name)}")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode(errors="replace").rstrip("\n")
            with self.cond:
                if line.startswith("CALL "):
                    self.calls.append(json.loads(line[len("CALL "):]))
                self.cond.notify_all()
        with self.cond:
            self.closed = True
            self.cond.notify_all()

    def wait_calls(self, count=1, timeout=15):
        """The first `count` calls (for the file manager {"method", "uris", "startup_id"}), once there are
        that many."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while len(self.calls) < count:
                left = deadline - time.monotonic()
                if self.closed or left <= 0:
                    why = f"{self.SCRIPT} exited" if self.closed else f"not within {timeout}s"
                    raise AssertionError(f"waiting for {count} call(s) of {self.NAME}: {why}; got {self.calls}")
                self.cond.wait(left)
            return list(self.calls[:count])

    def stop(self):
        stop_process(self.proc)
        poll_until(lambda: not self.desktop.name_has_owner(self.NAME), 10, f"{self.NAME} to be released")


class Notifications(FileManager):
    """A fake org.freedesktop.Notifications on the shared session bus, recording every call
    ({"method", "args"}); click(id) is a user's click on a notification it shows."""

    NAME = "org.freedesktop.Notifications"
    SCRIPT = "fake_notifications.py"
    LOG = "notifications.log"

    def notified(self):
        """The Notify calls so far, each as a dict of its arguments."""
        names = ("app_name", "replaces_id", "app_icon", "summary", "body", "actions", "hints", "expire_timeout")
        with self.cond:
            return [dict(zip(names, c["args"])) for c in self.calls if c["method"] == "Notify"]

    def wait_method(self, method, count=1, timeout=15):
        """The first `count` calls of `method`, once there are that many."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while len([c for c in self.calls if c["method"] == method]) < count:
                left = deadline - time.monotonic()
                if self.closed or left <= 0:
                    raise AssertionError(f"waiting for {count} {method} call(s): got {self.calls}")
                self.cond.wait(left)
            return [c for c in self.calls if c["method"] == method][:count]

    def click(self, notification_id):
        self.desktop.run(["gdbus", "call", "--session", "--dest", self.NAME, "--object-path",
                          "/org/freedesktop/Notifications", "--method", "app.velmora.e2e.FakeNotifications.Click",
                          str(notification_id)])
