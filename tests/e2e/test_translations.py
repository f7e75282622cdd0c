"""The shell in German (LANGUAGE=de): its menu, dialogs, window buttons, file chooser and About, read as
assistive technology reads them. An installed tree's own translations are test_installed.py's."""

import urllib.parse

import pytest

from harness import dialogs, fire, keys_to, names, poll_until, start_on_nav_page, wait_dialog


def german(a11y, home):
    env = a11y.env(home)
    env["LANGUAGE"] = "de"
    return env


@pytest.fixture(scope="class")
def page(class_nav_launch, desktop, nav_server, a11y):
    """One app on nav/panels in German."""
    return start_on_nav_page(class_nav_launch, german(a11y, desktop.new_home("german")), nav_server,
                             page="nav/panels/")


def dialog_buttons(a11y, app):
    [node] = a11y.wait(app, "a dialog in the accessible tree", role="dialog")
    return node, names(a11y.find(app, role="push button", within=node))


class TestShell:
    """One app on nav/panels in German; each case leaves no dialog or menu behind."""

    def test_menu_titles_and_items(self, page, a11y):
        app = page.app
        fire(app, "action", "menu")
        try:
            items = set(names(a11y.wait(app, "the menu's items", role="menu item")))
        finally:
            page.run("xdotool", "key", "Escape")
            poll_until(lambda: not a11y.find(app, role="menu item"), 10, "the menu to close")
        assert {"Datei", "Bearbeiten", "Darstellung", "Fenster", "Hilfe"} <= items, items
        assert {"Über Velmora", "Sperren", "Velmora beenden", "Ordner der lokalen Kopien öffnen", "Neu laden",
                "Vollbild einschalten", "Tastenkürzel"} <= items, items
        assert not items & {"File", "Edit", "View", "Window", "Help", "Lock", "Reload", "Zoom In"}, items
        # Names stay as they are: the application's, and the Help item's host.
        assert {"Velmora", "velmora.app"} <= items


    def test_confirm_buttons(self, page, a11y):
        app = page.app
        mark = page.server.mark()
        page.click("confirm")
        dialog = wait_dialog(app)
        try:
            _, buttons = dialog_buttons(a11y, app)
            assert sorted(set(buttons)) == ["Abbrechen", "OK"]
        finally:
            keys_to(app, dialog, "Escape")
            page.wait(type="answer", kind="confirm", since=mark)
            poll_until(lambda: dialogs(app) == [], 10, "the dialog to go")


    def test_window_buttons(self, page, a11y):
        found = set(names(a11y.find(page.app, role="push button")))
        assert {"Schließen", "Minimieren", "Maximieren"} <= found, found
        assert not found & {"Close", "Minimize", "Maximize"}, found


    def test_file_chooser_filters(self, page, a11y):
        app = page.app

        def look(chooser):
            [dropdown] = a11y.wait(app, "the chooser's filter list", role="combo box")
            assert "Akzeptierte Dateien" in names(a11y.find(app, role="label", within=dropdown))
        page.with_file_chooser("typed", look)


    def test_about(self, page, a11y):
        app = page.app
        app.action("about")
        about = wait_dialog(app)
        try:
            [frame] = a11y.wait(app, "the about window", role="frame", name="Über Velmora")
            assert "Ihre Velmora-Notizen in einem eigenen Fenster" in names(a11y.find(app, role="label", within=frame))
        finally:
            keys_to(app, about, "Escape")
            poll_until(lambda: dialogs(app) == [], 10, "the about window to go")


def test_leave_this_page(launch, home, server, a11y):
    """The page's own question ("Leave this page?") is the shell's text, and so are its buttons."""
    page = start_on_nav_page(launch, german(a11y, home), server, page="nav/unload/")
    app = page.app
    mark = page.server.mark()
    page.click("draft")
    page.run("xdotool", "type", "unsaved")
    page.wait(type="input", value="unsaved", since=mark)
    page.run("xdotool", "key", "ctrl+shift+r")
    dialog = wait_dialog(app)
    node, buttons = dialog_buttons(a11y, app)
    # It names the site whose page asks: the origin's host and port.
    assert node["name"] == f"Diese Seite von {urllib.parse.urlsplit(server.origin).netloc} verlassen?"
    assert sorted(set(buttons)) == ["Bleiben", "Verlassen"]
    keys_to(app, dialog, "Escape")
