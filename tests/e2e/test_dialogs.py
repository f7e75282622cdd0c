"""What the page's dialogs, the file chooser, About and the page's context menu show, read as assistive
technology reads them (AT-SPI), with the X properties and pixels where that says nothing."""

import subprocess
import urllib.parse

import pytest

from harness import (IDENTITY, dialogs, grab, keys_to, names, poll_until,
                     start_on_nav_page, wait_dialog, xprop)


@pytest.fixture(scope="module")
def page(module_nav_launch, desktop, nav_server, a11y):
    """One app on nav/panels with accessibility on; each case leaves no dialog or menu behind."""
    env = a11y.env(desktop.new_home("dialogs"))
    env["LANGUAGE"] = "en_US"  # the installed dictionary's language
    return start_on_nav_page(module_nav_launch, env, nav_server, page="nav/panels/")


def dialog_node(a11y, app, role):
    [node] = a11y.wait(app, f"a {role} in the accessible tree", role=role)
    return node


@pytest.mark.desktops("x11", "wayland")
@pytest.mark.parametrize("kind, buttons, default", [
    ("alert", ["OK"], "OK"),
    ("confirm", ["Cancel", "OK"], "OK"),
])
def test_message_dialogs_read_as_they_show(page, a11y, kind, buttons, default):
    app = page.app
    mark = page.server.mark()
    page.click(kind)
    dialog = wait_dialog(app)
    try:
        node = dialog_node(a11y, app, "dialog")
        # Called by the site that asks (the origin's host and port), each button by its label alone (GTK 4.8
        # said "OK OK").
        site = urllib.parse.urlsplit(page.server.origin).netloc
        assert node["name"] == f"{site} says"
        pushed = a11y.find(app, role="push button", within=node)
        assert sorted(set(names(pushed))) == sorted(buttons)
        assert {n["name"] for n in pushed if "focused" in n["states"]} == {default}
        texts = names(a11y.find(app, role="label", within=node))
        assert node["name"] in texts, "the site is not named"
        assert [t for t in texts if t.startswith(kind.capitalize() + " ")], "the page's text is not shown"
        # No frame: the window manager draws none for it to sit in. Where the desktop names every window (X11),
        # it is called by the application's name as written, not the program's.
        if app.desktop.kind == "x11":
            wm_frame = xprop(dialog, "_NET_FRAME_EXTENTS", app.env).partition("=")[2]
            assert [int(v) for v in wm_frame.split(",")] == [0, 0, 0, 0]
            assert app.desktop.windows.title(dialog) == "Velmora"
        assert app.desktop.windows.title(dialog) != "velmora"
        assert "Velmora" not in texts
        _, _, width, _ = app.desktop.windows.content(dialog)  # GTK's shadow left out
        assert width >= 360
    finally:
        keys_to(app, dialog, "Escape")
        page.wait(type="answer", kind=kind, since=mark)
        poll_until(lambda: dialogs(app) == [], 10, "the dialog to go")


@pytest.mark.desktops("x11", "wayland")
def test_file_chooser_is_titled_and_offers_the_accept_types(page, a11y):
    app = page.app

    def look(chooser):
        assert app.desktop.windows.title(chooser) == "Velmora"
        # The filter in force is every accepted type together (the list itself is not read: opened over
        # AT-SPI, its popover leaves the page's later context menus unshown).
        [dropdown] = a11y.wait(app, "the chooser's filter list", role="combo box")
        assert "Accepted files" in names(a11y.find(app, role="label", within=dropdown))
    page.with_file_chooser("typed", look)


def menu_items(page, a11y, element, before=()):
    """Right-clicks `element` as a user would; the items of the menu that opens."""
    app = page.app
    app.focus()
    for step in before:
        step()
    x, y = page.load["centres"][element]
    page.run("xdotool", "mousemove", *app.at(x, y))
    page.run("xdotool", "click", "3")
    [menu] = a11y.wait(app, "the context menu", role="menu")
    items = names(a11y.find(app, role="menu item", within=menu))
    page.run("xdotool", "key", "Escape")
    poll_until(lambda: not a11y.find(app, role="menu"), 10, "the context menu to go")
    return items


def type_misspelt(page):
    page.click("misspelt")
    page.run("xdotool", "key", "ctrl+a", "BackSpace")
    page.run("xdotool", "type", "wrold ")


NEW_WINDOW = {"Open Link in New Window", "Open Image in New Window", "Open Frame in New Window",
              "Open Video in New Window", "Open Audio in New Window"}


@pytest.mark.parametrize("element, present", [
    ("link", {"Open Link", "Download Linked File", "Copy Link Location"}),
    ("image", {"Save Image As", "Copy Image", "Copy Image Address"}),
])
def test_context_menu_opens_no_second_window_and_keeps_downloads(page, a11y, element, present):
    items = set(menu_items(page, a11y, element))
    assert present <= items
    assert not items & NEW_WINDOW
    assert "Inspect Element" not in items


def marked_misspelt(page, element):
    """Whether the engine has drawn its misspelling underline in `element`: reddish pixels, which nothing
    else of the nav pages draws."""
    x, y = page.load["centres"][element]
    ax, ay = page.app.at(x, y)
    rows = grab(page.app.env, ax - 60, ay - 15, 120, 30)
    return any(r - max(g, b) > 60 for row in rows for r, g, b in row)


def test_misspelt_word_gets_the_spelling_guesses(page, a11y):
    # The web process checks the word after the space on its own time; its underline says it has, and
    # that is what a person sees before asking for the guesses.
    items = menu_items(page, a11y, "misspelt", before=[
        lambda: type_misspelt(page),
        lambda: poll_until(lambda: marked_misspelt(page, "misspelt"), 15, "the misspelt word underlined")])
    assert "world" in items
    assert {"Ignore Spelling", "Learn Spelling"} <= set(items)


def test_about_shows_name_version_licence_and_icon(page, a11y):
    app = page.app
    app.action("about")
    about = wait_dialog(app)
    try:
        [frame] = a11y.wait(app, "the about window", role="frame", name="About Velmora")
        labels = names(a11y.find(app, role="label", within=frame))
        assert "Velmora" in labels
        assert IDENTITY["version"] in labels
        [legal] = [t for t in labels if "MIT License" in t]
        assert "2026 The Velmora desktop developers" in legal
        # The application's icon, found in the build tree: its blue, not the theme's grey stand-in.
        out = subprocess.run(["xwininfo", "-id", str(about)], env=app.env, capture_output=True, text=True,
                             timeout=10).stdout
        geometry = {k: int(out.split(k + ":")[1].split()[0]) for k in
                    ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
        pixels = grab(app.env, geometry["Absolute upper-left X"], geometry["Absolute upper-left Y"],
                      geometry["Width"], geometry["Height"] // 2)
        blue = sum(1 for row in pixels for p in row if abs(p[0] - 0x4a) < 24 and abs(p[1] - 0x68) < 30 and abs(p[2] - 0xe0) < 30)
        assert blue > 1000, f"{blue} pixels of the icon's blue"
    finally:
        keys_to(app, about, "Escape")
        poll_until(lambda: dialogs(app) == [], 10, "the about window to go")


def test_page_follows_the_desktop_colour_scheme_live(page):
    app, server = page.app, page.server
    first = server.matching(type="scheme", id=page.id)[0]
    assert first["dark"] is False
    for scheme, dark in (("prefer-dark", True), ("default", False)):
        mark = server.mark()
        subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "color-scheme", scheme], env=app.env,
                       check=True, timeout=10)
        assert page.wait(type="scheme", since=mark)["dark"] is dark
