"""What a screen reader reads over AT-SPI, with accessibility on: the notes page from the application down
to its heading and buttons, and the unlock dialog's texts and button by their plain names."""

import pytest

import os
import signal

from harness import descendants, poll_until, web_processes
from vault_desktop import start_on_bridge, vault_env, wait_dialog


def paths(top, role, name):
    """The roles from `top` down to each node with this role and name."""
    found = []

    def walk(node, above):
        here = above + [node["role"]]
        if node["role"] == role and node["name"] == name:
            found.append(here)
        for child in node["children"]:
            walk(child, here)
    walk(top, [])
    return found


def from_the_application(a11y, app, role, name):
    """The role paths, each from one of the process's applications, to the node."""
    return [p for top in a11y.tree(app) if top["role"] == "application" for p in paths(top, role, name)]


def test_the_notes_page_reads_from_the_application_down(launch, home, server, a11y):
    app = launch(a11y.env(home), origin=server.base + "/")  # the demo's notes page
    app.window()
    [heading] = poll_until(lambda: from_the_application(a11y, app, "heading", "Biometric unlock"), 20,
                           "the page's heading in the accessible tree")
    assert heading[0] == "application" and "document web" in heading, heading
    for button in ("Lock", "Save credentials"):
        [path] = from_the_application(a11y, app, "push button", button)
        assert "document web" in path, path
    # The window's own tree is still there beside it, with its buttons.
    assert from_the_application(a11y, app, "push button", "Close")
    # Read with the engine's sandbox in place: its web process reaches the bus through the D-Bus proxy.
    assert {"bwrap", "xdg-dbus-proxy"} <= {name for _, name in descendants(app.proc.pid)}
    # A new web process serves a new root: the application's children follow, the gone one is dropped.
    [old] = web_processes(app.proc.pid)
    os.kill(old, signal.SIGKILL)
    poll_until(lambda: [p for p in web_processes(app.proc.pid) if p != old], 20, "a new web process")
    [heading] = poll_until(lambda: from_the_application(a11y, app, "heading", "Biometric unlock"), 20,
                           "the page's heading again")
    assert sorted(len(top["children"]) for top in a11y.tree(app)) == [1, 1]


def test_without_gtk_accessibility_the_page_is_not_offered(launch, home, server, a11y):
    env = a11y.env(home)
    env["GTK_A11Y"] = "none"
    app = launch(env)
    app.wait_load()
    app.window()
    assert a11y.tree(app) == []


@pytest.mark.parametrize("language, heading, button", [
    ("en_US", "Touch the fingerprint reader to unlock your notes", "Use Password"),
    ("de", "Berühren Sie den Fingerabdruckleser, um Ihre Notizen zu entsperren", "Passwort verwenden"),
])
def test_the_unlock_dialog_reads_as_it_shows(fprintd, keyring, launch, home, server, system_bus, a11y,
                                             language, heading, button):
    env = a11y.env(vault_env(home, system_bus))
    env["LANGUAGE"] = language
    page = start_on_bridge(launch, env, server)
    keyring.store("ann", "secret")
    fprintd.verify_script()  # the finger never comes
    seq = page.send("bioUnlock", {"username": "Ann"})
    wait_dialog(page.app)
    labels = poll_until(lambda: {n["name"] for n in a11y.find(page.app, role="label")} & {heading}, 10,
                        "the dialog's heading")
    assert labels == {heading}
    # Called by its label alone, once among the buttons on screen (a message dialog keeps a second,
    # hidden row of them, which takes no room).
    assert [n["name"] for n in a11y.find(page.app, role="push button")
            if button in n["name"] and n["extents"][2:] != [0, 0]] == [button]
    a11y.press(page.app, "push button", button)
    page.result(seq)
