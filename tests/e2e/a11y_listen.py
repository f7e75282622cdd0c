"""Prints the focus and caret events a screen reader follows, read over AT-SPI with pyatspi, one JSON line each.

usage: a11y_listen.py   (run in the desktop's environment: its DISPLAY and session bus)
First line: {"type": "ready"}, once the listeners are registered (with the registry, and as match rules on the bus,
before registerEventListener returns). Then, for each event from any application:
{"type", "detail", "role", "name", "pid"}, where pid is the process that holds the sender's bus connection.
"""
import json

import pyatspi
from gi.repository import GLib

EVENTS = ("object:state-changed:focused", "object:text-caret-moved")


def say(**fields):
    print(json.dumps(fields), flush=True)


def heard(event):
    try:
        source = event.source
        say(type=event.type, detail=event.detail1, role=source.getRoleName(), name=source.name or "",
            pid=source.get_process_id())
    except GLib.Error as e:  # gone meanwhile
        say(type=event.type, detail=event.detail1, role="gone", name=str(e), pid=0)


def main():
    pyatspi.Registry.registerEventListener(heard, *EVENTS)
    say(type="ready")
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()
