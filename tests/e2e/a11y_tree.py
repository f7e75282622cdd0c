"""Prints the accessible tree of one process as JSON, read over AT-SPI.

usage: a11y_tree.py PID [--press ROLE [NAME]]   (run in the desktop's environment: its DISPLAY and session bus)
With --press, does the first action of the first node with ROLE (and NAME) (or of its first descendant that has one)
instead, and prints nothing.
Each node: {"role", "name", "states", "children"}; only showing nodes and their parents.
"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

STATES = {"selected": Atspi.StateType.SELECTED, "focused": Atspi.StateType.FOCUSED,
          "showing": Atspi.StateType.SHOWING, "default": Atspi.StateType.IS_DEFAULT,
          "modal": Atspi.StateType.MODAL, "focusable": Atspi.StateType.FOCUSABLE}


def node(acc, depth=0):
    try:
        states = acc.get_state_set()
        n = {"role": acc.get_role_name(), "name": acc.get_name() or "",
             "states": sorted(k for k, v in STATES.items() if states.contains(v)), "children": []}
        if depth < 60:
            for i in range(acc.get_child_count()):
                child = acc.get_child_at_index(i)
                if child is not None:
                    n["children"].append(node(child, depth + 1))
        return n
    except gi.repository.GLib.Error:  # gone meanwhile
        return {"role": "gone", "name": "", "states": [], "children": []}


def children(acc):
    return [c for c in (acc.get_child_at_index(i) for i in range(acc.get_child_count())) if c is not None]


def act(acc):
    """Depth first; True once an action was done."""
    action = acc.get_action_iface()
    if action is not None and action.get_n_actions() > 0:
        return action.do_action(0)
    return any(act(c) for c in children(acc))


def press(acc, role, name=None):
    if acc.get_role_name() == role and name in (None, acc.get_name()):
        return act(acc)
    return any(press(c, role, name) for c in children(acc))


def main():
    pid = int(sys.argv[1])
    role = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--press" else None
    name = sys.argv[4] if len(sys.argv) > 4 else None
    desktop = Atspi.get_desktop(0)
    apps = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                apps.append(app)
        except gi.repository.GLib.Error:
            pass
    # A process may have more than one: the window's, and the one the page is read from.
    if role is not None:
        if not any(press(app, role, name) for app in apps):
            sys.exit(f"no {role} {name or ''} to press")
        return
    json.dump([node(app) for app in apps], sys.stdout)


if __name__ == "__main__":
    main()
