"""Commands: the application's actions, by their keys on the focused window and over the session bus."""

import os
import subprocess
import urllib.parse

import pytest

from harness import APP_ID, dialogs, fire, keys_to, poll_until, start_on_pages, wait_still, window_info, window_position


def page_sees_lock(pages, mark, how, what):
    pages.server.wait(type="lock", id=pages.id, since=mark, timeout=10)
    if how == "key":
        # The page had the key first and left it.
        keydowns = pages.server.matching(type="keydown", id=pages.id, since=mark)
        assert [r["prevented"] for r in keydowns if r["ctrl"] and r["key"].lower() == "l"] == [False]


def minimizes(pages, mark, how, what):
    pages.app.wait_minimized()
    assert pages.app.alive()


def toggles_maximized(pages, mark, how, what):
    app = pages.app
    app.wait_maximized()
    if app.desktop.can_maximize:
        fire(app, how, what)
        app.wait_maximized(False)


def hides(pages, mark, how, what):
    pages.app.wait_shown(False)
    assert pages.server.wait(type="visibility", id=pages.id, since=mark, timeout=10)["state"] == "hidden"
    assert pages.app.alive(), "closing the window ended the process"


def quits(pages, mark, how, what):
    try:
        code = pages.app.proc.wait(10)
    except subprocess.TimeoutExpired:
        pytest.fail("velmora did not exit within 10s")
    assert code == 0, f"exit status {code}"


def shows_about(pages, mark, how, what):
    poll_until(lambda: pages.app.desktop.windows.visible("About Velmora"), 10, "a visible window titled 'About Velmora'")


MENU_SHADOW = 24  # px the popover's X window may reach past what it draws, its shadow


def pops_up_menu(pages, mark, how, what):
    [popup] = poll_until(pages.popups, 10, "a popup window of the app")
    cw, ch = pages.app.content_geometry()
    if pages.app.desktop.kind != "x11":
        # Where the compositor placed it on the window (no shadow: a popup's geometry is what it draws).
        _, (x, y, w, h) = popup
        where = f"menu {w}x{h} at {x},{y} on the content's {cw}x{ch}"
        assert 0 <= x <= 40 and 46 - MENU_SHADOW <= y <= 46 + MENU_SHADOW, where
        assert x + w <= cw and y + h <= ch, where
        return
    # Inside the window, at its left, below the page's title bar band (46 px at actual size).
    x, y = window_position(popup, pages.app.env)
    info = window_info(popup, pages.app.env)
    w, h = int(info["width"]), int(info["height"])
    ox, oy = pages.app.content_origin()
    cw, ch = pages.app.content_geometry()
    where = f"menu {w}x{h} at {x},{y}; content {cw}x{ch} at {ox},{oy}"
    assert ox - MENU_SHADOW <= x <= ox + 40, where
    assert oy + 46 - MENU_SHADOW <= y <= oy + 46 + MENU_SHADOW, where
    assert x + w <= ox + cw + MENU_SHADOW and y + h <= oy + ch + MENU_SHADOW, where


def shows_shortcuts(pages, mark, how, what):
    poll_until(lambda: pages.app.desktop.windows.visible("Keyboard Shortcuts"), 10,
               "a visible window titled 'Keyboard Shortcuts'")


COMMANDS = [
    ("key", "ctrl+l", page_sees_lock),
    ("action", "lock", page_sees_lock),
    ("key", "ctrl+m", minimizes),
    ("action", "minimize", minimizes),
    ("key", "ctrl+h", minimizes),
    ("action", "hide", minimizes),
    ("action", "zoom", toggles_maximized),
    ("key", "ctrl+shift+w", hides),
    ("action", "close-window", hides),
    ("key", "ctrl+q", quits),
    ("action", "quit", quits),
    ("action", "about", shows_about),
    ("key", "ctrl+question", shows_shortcuts),
    ("action", "shortcuts", shows_shortcuts),
    ("key", "F10", pops_up_menu),
    ("action", "menu", pops_up_menu),
]


@pytest.mark.desktops("x11", "wayland")
@pytest.mark.parametrize("how, what, effect", COMMANDS,
                         ids=[f"{what}" if how == "key" else f"app.{what}" for how, what, _ in COMMANDS])
def test_command(pages, how, what, effect):
    assert pages.popups() == []
    mark = pages.mark()
    fire(pages.app, how, what)
    effect(pages, mark, how, what)


@pytest.fixture(scope="class")
def zoom_pages(class_launch, desktop, server):
    return start_on_pages(class_launch, desktop.new_home("zoom"), server)


class TestZoom:
    """One app; every case starts at actual size."""

    @pytest.mark.parametrize("steps, zoom", [
        ([("key", "ctrl+plus")] * 2, 1.2),
        ([("key", "ctrl+equal")] * 2, 1.2),
        ([("key", "ctrl+plus")] * 18, 2.5),
        ([("key", "ctrl+minus")] * 3, 0.7),
        ([("key", "ctrl+minus")] * 8, 0.6),
        ([("key", "ctrl+plus")] * 3 + [("key", "ctrl+0")], 1.0),
        ([("key", "ctrl+KP_Add")] * 2, 1.2),
        ([("key", "ctrl+KP_Subtract")] * 3, 0.7),
        ([("key", "ctrl+KP_Add")] * 3 + [("key", "ctrl+KP_0")], 1.0),
        ([("action", "zoom-in")] * 2 + [("action", "zoom-out")], 1.1),
        ([("action", "zoom-in")] * 2 + [("action", "zoom-reset")], 1.0),
    ], ids=["ctrl+plus x2", "ctrl+equal x2", "ctrl+plus x18", "ctrl+minus x3", "ctrl+minus x8", "ctrl+0",
            "ctrl+KP_Add x2", "ctrl+KP_Subtract x3", "ctrl+KP_0",
            "app.zoom-in x2, app.zoom-out", "app.zoom-reset"])
    def test_zoom(self, zoom_pages, steps, zoom):
        pages = zoom_pages
        pages.app.focus()
        width, height = pages.app.content_geometry()
        pages.set_zoom(1.0)
        mark = pages.mark()
        for how, what in steps:
            fire(pages.app, how, what)
        view = pages.key_probe()
        off = (abs(view["w"] - width / zoom), abs(view["h"] - height / zoom))
        assert max(off) <= 1, f"page at {view['w']}x{view['h']} CSS px in a {width}x{height} view: not zoom {zoom}"
        # The page had each key first and left it to the shell.
        seen = [(r["key"], r["prevented"]) for r in pages.server.matching(type="keydown", id=pages.id, since=mark)
                if r["key"] not in ("Control", "Shift", "F2", "NumLock")]
        assert len(seen) == sum(how == "key" for how, _ in steps) and not any(p for _, p in seen), seen


@pytest.mark.parametrize("how, what", [("key", "ctrl+shift+r"), ("key", "F5"), ("action", "reload")],
                         ids=["ctrl+shift+r", "F5", "app.reload"])
def test_reload_keeps_current_page(pages, how, what):
    server = pages.server
    mark = pages.mark()
    pages.hover(160, 415)
    pages.run("xdotool", "click", "1")
    other = server.wait(type="load", since=mark, timeout=15)
    assert other["href"].endswith("/tb/other"), other
    mark = pages.mark()
    fire(pages.app, how, what)
    again = server.wait(type="load", since=mark, timeout=15)
    # A new document at the same address: reloaded in place, not sent back to the start page.
    assert (again["href"], again["id"] != other["id"]) == (other["href"], True), again


def test_actions_reach_the_hidden_window(pages):
    app, server = pages.app, pages.server
    app.xdo("wmctrl", "-i", "-c", "WID")
    app.wait_map_state("IsUnMapped")
    mark = pages.mark()
    app.action("lock")
    server.wait(type="lock", id=pages.id, since=mark, timeout=10)
    app.action("show-window")
    app.wait_map_state("IsViewable")
    # The "hidden" report of the close may still arrive after the mark.
    server.wait(type="visibility", state="visible", id=pages.id, since=mark, timeout=10)
    assert server.matching(type="load", since=mark) == [], "the page was reloaded"


@pytest.mark.parametrize("how, what", [("key", "F11"), ("action", "fullscreen")], ids=["F11", "app.fullscreen"])
def test_full_screen(pages, how, what):
    app, server = pages.app, pages.server
    assert len(pages.lights()) == 3
    mark = pages.mark()
    fire(app, how, what)
    assert server.wait(type="fullscreen", id=pages.id, since=mark, timeout=10)["value"] == "1"
    poll_until(lambda: "_NET_WM_STATE_FULLSCREEN" in app.net_wm_state(), 10, "_NET_WM_STATE_FULLSCREEN")
    poll_until(lambda: pages.lights() == [], 10, "the window buttons to go")
    # The page sees the pointer where the close button was.
    pages.hover(26, 23)
    mark = pages.mark()
    fire(app, how, what)
    assert server.wait(type="fullscreen", id=pages.id, since=mark, timeout=10)["value"] is None
    poll_until(lambda: "_NET_WM_STATE_FULLSCREEN" not in app.net_wm_state(), 10, "full screen to end")
    pages.hover(*pages.PROBE)
    poll_until(lambda: len(pages.lights()) == 3, 10, "the window buttons to come back")


def full_screen_state(app):
    """The state of the application's full-screen action, as the desktop reads it over the bus."""
    path = "/" + APP_ID.replace(".", "/")
    done = app.desktop.run(["gdbus", "call", "--session", "--dest", APP_ID, "--object-path", path, "--method",
                            "org.gtk.Actions.Describe", "fullscreen"], env=app.env)
    return {"[<true>]": True, "[<false>]": False}.get(done.stdout.strip().rsplit(", ", 1)[-1].rstrip(",)"))


@pytest.mark.desktops("x11", "wayland")
def test_full_screen_left_with_the_mouse(pages):
    """In full screen the buttons show only once the pointer reaches the top edge, as in GNOME's applications;
    the third then leaves full screen. The full-screen action's state follows the window."""
    app, server = pages.app, pages.server
    assert full_screen_state(app) is False
    mark = pages.mark()
    fire(app, "key", "F11")
    assert server.wait(type="fullscreen", id=pages.id, since=mark, timeout=10)["value"] == "1"
    poll_until(lambda: pages.lights() == [], 10, "the window buttons to go")
    assert full_screen_state(app) is True
    def revealed():
        pages.hover(600, 0)
        return poll_until(lambda: (lambda b: b if len(b) == 3 else None)(pages.lights()), 10,
                          "the window buttons at the top edge")
    revealed()
    pages.hover(*pages.PROBE)
    poll_until(lambda: pages.lights() == [], 10, "the window buttons to go with the pointer")
    x, y, w, h = revealed()[2]
    mark = pages.mark()
    pages.move(x + w / 2, y + h / 2)
    pages.click()
    assert server.wait(type="fullscreen", id=pages.id, since=mark, timeout=10)["value"] is None
    poll_until(lambda: len(pages.lights()) == 3, 10, "the window buttons to stay, out of full screen")
    assert full_screen_state(app) is False
    assert not app.maximized(), "the third button maximised the window as well"


def as_path(argument):
    parsed = urllib.parse.urlparse(argument)
    return urllib.parse.unquote(parsed.path) if parsed.scheme == "file" else argument


def test_open_website_opens_origin_in_browser(default_apps, launch, home, server):
    pages = start_on_pages(launch, home, server)
    pages.app.action("open-website")
    assert default_apps.wait_opened() == [("browser", server.origin + "tb/")]


def test_open_folder_creates_and_opens_it(default_apps, launch, home, server):
    folder = os.path.join(home["HOME"], "Documents", "Velmora")
    assert not os.path.exists(folder)
    pages = start_on_pages(launch, home, server)
    pages.app.action("open-folder")
    [(handler, argument)] = default_apps.wait_opened()
    assert (handler, as_path(argument)) == ("folders", folder)
    assert os.path.isdir(folder)


def type_into(pages, field, text):
    mark = pages.mark()
    pages.hover(*FIELDS[field])
    pages.run("xdotool", "click", "1")
    pages.server.wait(type="click", target=field, id=pages.id, since=mark, timeout=10)
    mark = pages.mark()
    pages.run("xdotool", "type", text)
    pages.server.wait(type="input", target=field, value=text, id=pages.id, since=mark, timeout=10)


FIELDS = {"field": (200, 475), "guarded": (500, 475)}


def test_keys_the_page_keeps_run_no_command(pages):
    """An editor's own Ctrl+M, Ctrl+L and Ctrl+Q (default prevented) neither minimise, lock nor quit;
    the same keys elsewhere on the page do (see test_command)."""
    type_into(pages, "guarded", "abc")
    mark = pages.mark()
    pages.keys("ctrl+m", "ctrl+l", "ctrl+q")
    keydowns = [pages.server.wait(type="keydown", key=k, id=pages.id, since=mark, timeout=10) for k in "mlq"]
    assert [(r["target"], r["prevented"]) for r in keydowns] == [("guarded", True)] * 3
    pages.key_probe()
    # Neither of the three has an effect that could still be on its way.
    with pytest.raises(AssertionError):
        pages.server.wait(type="lock", id=pages.id, since=mark, timeout=2)
    assert pages.app.alive() and pages.app.wm_state() == "Normal"
    assert pages.app.visible_windows() == [pages.app.window()]


@pytest.mark.parametrize("field, steps", [
    ("field", [("ctrl+z", ("historyUndo", "")), ("ctrl+shift+z", ("historyRedo", "abc"))]),
    ("field", [("ctrl+a ctrl+x", ("deleteByCut", "")), ("ctrl+v", ("insertFromPaste", "abc")),
               ("ctrl+v", ("insertFromPaste", "abcabc"))]),
    # The page handles undo and redo itself there: the shell must not do them too.
    ("guarded", [("ctrl+z ctrl+shift+z d", ("insertText", "abcd"))]),
], ids=["undo, redo", "select all, cut, paste", "page keeps undo"])
def test_editing_keys_in_a_field(pages, field, steps):
    type_into(pages, field, "abc")
    for keys, expected in steps:
        mark = pages.mark()
        pages.keys(*keys.split())
        r = pages.server.wait(type="input", target=field, id=pages.id, since=mark, timeout=10)
        assert (r["inputType"], r["value"]) == expected, f"after {keys}: {r}"


def without_animations(desktop, home):
    if desktop.kind == "wayland":
        # Without a way to move a popup (sway), GTK maps the menu anew at each step of a submenu's slide
        # and keys pressed meanwhile are lost; with reduced motion the submenu comes in one step.
        subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "enable-animations", "false"],
                       env=home, check=True, timeout=10)


def lock_from_the_menu(pages, menu):
    """Return into the open menu's first submenu, down past its heading and About to Lock, Return."""
    pages.keys("Return")
    if pages.app.desktop.kind == "wayland":
        poll_until(lambda: pages.popups() not in ([], menu), 10, "the submenu's popup")
    for key in ("Down", "Down", "Return"):
        pages.keys(key)


@pytest.mark.desktops("x11", "wayland")
def test_menu_items_work_from_the_keyboard(launch, home, server, desktop):
    """F10, Return into the first menu, down past its heading and About to Lock, Return: the page locks."""
    without_animations(desktop, home)
    pages = start_on_pages(launch, home, server)
    mark = pages.mark()
    pages.keys("F10")
    menu = wait_still(pages.popups, 10, "the menu")
    lock_from_the_menu(pages, menu)
    pages.server.wait(type="lock", id=pages.id, since=mark, timeout=10)
    poll_until(lambda: pages.popups() == [], 10, "the menu to close")


@pytest.fixture(scope="class")
def find_pages(class_launch, desktop, server):
    return start_on_pages(class_launch, desktop.new_home("find"), server, page="find/")


def print_dialogs(app):
    return [w for w in dialogs(app) if app.desktop.windows.title(w) == "Print"]


@pytest.mark.desktops("x11", "wayland")
class TestFindAndPrint:
    """One app on a page with three "lantern"s; every case leaves the search bar and the print dialog closed."""

    def test_find_next_previous_and_escape(self, find_pages):
        pages = find_pages
        pages.app.focus()
        mark = pages.mark()
        pages.keys("ctrl+f")
        # The page had the key first and left it.
        assert pages.server.wait(type="keydown", key="f", id=pages.id, since=mark, timeout=10)["prevented"] is False
        # The keyboard has left the page for the bar's entry.
        pages.server.wait(type="blur", id=pages.id, since=mark, timeout=10)
        typed = pages.mark()
        pages.keys(*"lant")
        first = pages.server.wait(type="selection", text="lant", since=typed, timeout=10)
        assert first["at"] == "w1", first
        for key, word in [("ctrl+g", "w2"), ("ctrl+g", "w3"), ("ctrl+g", "w1"), ("ctrl+shift+g", "w3"),
                          ("Return", "w1")]:
            mark = pages.mark()
            pages.keys(key)
            r = pages.server.wait(lambda r: r.get("text", "").lower() == "lant", type="selection", since=mark, timeout=10)
            assert r["at"] == word, f"after {key}: {r}"
        # The search bar's keys went to it, not to the page.
        assert pages.server.matching(type="keydown", id=pages.id, since=typed) == []
        pages.keys("Escape")
        # The keyboard is back in the page.
        pages.key_probe()

    def test_editing_keys_in_the_bar_are_not_the_pages(self, find_pages):
        """Paste and Match Style (Ctrl+Alt+Shift+V), which the bar's entry has no key for, pastes nothing
        into the page's field while the keyboard is in the bar."""
        pages = find_pages
        pages.app.focus()
        mark = pages.mark()
        pages.hover(200, 475)
        pages.click()
        pages.server.wait(type="click", target="field", id=pages.id, since=mark, timeout=10)
        pages.input.type("abc")
        pages.server.wait(type="input", target="field", value="abc", id=pages.id, since=mark, timeout=10)
        pages.keys("ctrl+a", "ctrl+c")
        mark = pages.mark()
        pages.keys("ctrl+f")
        pages.server.wait(type="blur", id=pages.id, since=mark, timeout=10)
        pages.keys("ctrl+alt+shift+v", "ctrl+v", "Escape")
        pages.key_probe()
        assert pages.server.matching(type="input", id=pages.id, since=mark) == []

    def test_print_opens_the_dialog_unless_the_page_keeps_the_key(self, find_pages):
        pages = find_pages
        app = pages.app
        app.focus()
        mark = pages.mark()
        pages.keys("ctrl+p")
        [dialog] = poll_until(lambda: print_dialogs(app), 20, "a window titled 'Print'")
        assert pages.server.wait(type="keydown", key="p", id=pages.id, since=mark, timeout=10)["prevented"] is False
        keys_to(app, dialog, "Escape")
        poll_until(lambda: dialogs(app) == [], 10, "the print dialog to go")
        # An editor's own Ctrl+P prints nothing.
        pages.hover(500, 475)
        pages.click()
        pages.server.wait(type="click", target="noprint", id=pages.id, since=mark, timeout=10)
        mark = pages.mark()
        pages.keys("ctrl+p")
        pages.server.wait(type="kept", since=mark, timeout=10)
        pages.key_probe()
        # Asserts that nothing happens: no dialog within the time the page had to answer and then some.
        assert poll_until(lambda: dialogs(app), 3, "a dialog", quiet=True) == []


BAND = (950, 23)  # the tb/ pages' empty title bar band


def menu_left_edge(pages, menu):
    """Content x of the open menu's left edge (on X11 its window's, shadow included)."""
    if pages.app.desktop.kind != "x11":
        [(_, (x, _, _, _))] = menu
        return x
    [popup] = menu
    return window_position(popup, pages.app.env)[0] - pages.app.content_origin()[0]


@pytest.mark.desktops("x11", "wayland")
def test_secondary_press_on_the_band_opens_the_menu(launch, home, server, desktop):
    """A secondary press on the empty band opens the application's menu where it was pressed, not the
    engine's Back/Forward/Reload menu: the page sees no press, and an item chosen there runs."""
    without_animations(desktop, home)
    pages = start_on_pages(launch, home, server)
    mark = pages.mark()
    pages.hover(*BAND)
    pages.click(3)
    menu = wait_still(pages.popups, 10, "the menu")
    left = menu_left_edge(pages, menu)
    assert BAND[0] - MENU_SHADOW <= left <= BAND[0] + 10, f"menu at x {left}, pressed at {BAND[0]}"
    lock_from_the_menu(pages, menu)
    pages.server.wait(type="lock", id=pages.id, since=mark, timeout=10)
    poll_until(lambda: pages.popups() == [], 10, "the menu to close")
    assert pages.presses(pages.settle(mark)) == [], "the page saw the press on its band"


@pytest.mark.desktops("x11", "wayland")
@pytest.mark.parametrize("close", ["Escape", "click"])
def test_menu_closed_gives_the_keyboard_back(pages, close):
    """F10, then Escape or a click on the band (which the shell takes, so it focuses nothing): the keyboard
    is the page's again, so Ctrl+L goes to the page first and locks, and a Space is the page's rather than a
    press of the close button."""
    server = pages.server
    pages.keys("F10")
    wait_still(pages.popups, 10, "the menu")
    if close == "Escape":
        pages.keys("Escape")
    else:
        pages.move(*BAND)
        pages.click()
    poll_until(lambda: pages.popups() == [], 10, "the menu to close")
    mark = pages.mark()
    pages.keys("ctrl+l")
    page_sees_lock(pages, mark, "key", "ctrl+l")
    mark = pages.mark()
    pages.keys("space")
    server.wait(type="keydown", key=" ", id=pages.id, since=mark, timeout=10)
    assert pages.app.shown(), "the Space closed the window"


@pytest.mark.desktops("x11", "wayland")
def test_shell_keys_work_on_the_window_buttons(pages):
    """With the keyboard on a window button, the page never sees the keys and the shell runs them at once."""
    server = pages.server
    mark = pages.mark()
    pages.hover(*FIELDS["guarded"])  # the page's last field: Tab from there leaves the page
    pages.click()
    server.wait(type="click", target="guarded", id=pages.id, since=mark, timeout=10)
    mark = pages.mark()
    pages.keys("Tab")
    # The page loses the keyboard before GTK moves it on to the button.
    server.wait(type="blur", id=pages.id, since=mark, timeout=10)
    poll_until(pages.close_button_focused, 10, "the close button to show the focus")
    mark = pages.mark()
    pages.keys("ctrl+l")
    server.wait(type="lock", id=pages.id, since=mark, timeout=10)
    pages.keys("ctrl+m")
    pages.app.wait_minimized()
    seen = [(r["key"], r["target"]) for r in server.matching(type="keydown", id=pages.id, since=mark)]
    assert seen == [], "the page saw keys it did not have"
