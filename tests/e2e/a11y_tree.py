"""Prints the accessible tree of one process as JSON, read over AT-SPI with pyatspi, as screen readers do.

usage: a11y_tree.py PID [--press ROLE [NAME]]   (run in the desktop's environment: its DISPLAY and session bus)
With --press, does the first action of the first node with ROLE (and NAME) (or of its first descendant that has one)
instead, and prints nothing.
Each node: {"role", "name", "states", "extents", "children"}; one top node for each application of the process (the window's,
and the one the page is read from).
"""
import json
import sys

import pyatspi
from gi.repository import GLib

STATES = {"selected": pyatspi.STATE_SELECTED, "focused": pyatspi.STATE_FOCUSED,
          "showing": pyatspi.STATE_SHOWING, "default": pyatspi.STATE_IS_DEFAULT,
          "modal": pyatspi.STATE_MODAL, "focusable": pyatspi.STATE_FOCUSABLE}


def children(acc):
    return [c for c in (acc.getChildAtIndex(i) for i in range(acc.childCount)) if c is not None]


def extents(acc):
    """(x, y, width, height) in its window, or None where the node has no place there."""
    try:
        box = acc.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    except (NotImplementedError, GLib.Error):
        return None
    return [box.x, box.y, box.width, box.height]


def node(acc, depth=0):
    try:
        states = acc.getState()
        n = {"role": acc.getRoleName(), "name": acc.name or "",
             "states": sorted(k for k, v in STATES.items() if states.contains(v)), "children": [],
             "extents": extents(acc)}
        if depth < 60:
            n["children"] = [node(c, depth + 1) for c in children(acc)]
        return n
    except GLib.Error:  # gone meanwhile
        return {"role": "gone", "name": "", "states": [], "children": []}


def on_screen(acc):
    """Whether the node takes up room in its window (GTK 4.8 sets no "showing" state)."""
    box = extents(acc)
    return box is None or (box[2] > 0 and box[3] > 0)


def act(acc):
    """Depth first; True once an action was done."""
    try:
        action = acc.queryAction()
    except NotImplementedError:
        action = None
    if action is not None and action.nActions > 0:
        return action.doAction(0)
    return any(act(c) for c in children(acc))


def press(acc, role, name=None):
    # What a screen reader offers: a node on screen (a message dialog keeps a second, hidden row of
    # its buttons).
    if acc.getRoleName() == role and name in (None, acc.name) and on_screen(acc):
        return act(acc)
    return any(press(c, role, name) for c in children(acc))


def main():
    pid = int(sys.argv[1])
    role = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--press" else None
    name = sys.argv[4] if len(sys.argv) > 4 else None
    apps = []
    for app in children(pyatspi.Registry.getDesktop(0)):
        try:
            if app.get_process_id() == pid:
                apps.append(app)
        except GLib.Error:
            pass
    if role is not None:
        if not any(press(app, role, name) for app in apps):
            sys.exit(f"no {role} {name or ''} to press")
        return
    json.dump([node(app) for app in apps], sys.stdout)


if __name__ == "__main__":
    main()
