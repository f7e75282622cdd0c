"""The window: first-run size, minimum size, hide on close, single instance, size kept across runs, the
colour scheme it starts in."""

import re
import signal
import subprocess

import pytest

from harness import (MAXIMIZED, fire, grab, maximized_atoms, poll_until, start_on_nav_page, start_on_pages,
                     wait_equal, wait_still)

FIRST_RUN = (1280, 820)
MINIMUM = (620, 420)

both_desktops = pytest.mark.desktops("x11", "wayland")


def size_of(report):
    return report["w"], report["h"]


RESIZES = ("resize", "resized")  # the event, or the page's own word that its size changed without one


def kind_of(report):
    return "resize" if report["type"] in RESIZES else report["type"]


def started(launch, env):
    """A launched app whose window is up and whose page has loaded."""
    app = launch(env)
    load = app.wait_load()
    app.window()
    return app, load


def page_settles_on(server, load, size):
    """Awaits the page reporting `size` (at load or on a later resize)."""
    def settled(r):
        return r.get("id") == load["id"] and r["type"] in ("load",) + RESIZES and size_of(r) == size
    settled.__doc__ = f"page {load['id']} at {size[0]}x{size[1]}"
    return server.wait(settled, consume=False)


def resize_content(app, server, size):
    """Asks the desktop for a content size; returns the next resize, load or pagehide report.

    Any document's: a reload instead of a resize must show up as such, not as a missing report.
    """
    mark = server.mark()
    app.resize_content(*size)

    def page_event(r):
        """resize, load or pagehide"""
        return r["type"] in RESIZES + ("load", "pagehide")
    return server.wait(page_event, since=mark)


@both_desktops
def test_first_run_content_is_default_size(launch, home, server):
    app, load = started(launch, home)
    wait_equal(app.content_geometry, FIRST_RUN, 10, "content geometry at first run")
    page_settles_on(server, load, FIRST_RUN)


@both_desktops
@pytest.mark.parametrize("asked, expected", [
    ((300, 200), MINIMUM),
    ((900, 200), (900, MINIMUM[1])),
    ((300, 600), (MINIMUM[0], 600)),
], ids=["both", "height", "width"])
def test_content_cannot_shrink_below_minimum(launch, home, server, asked, expected):
    app, load = started(launch, home)
    page_settles_on(server, load, FIRST_RUN)
    r = resize_content(app, server, asked)
    assert (kind_of(r), r["id"], size_of(r)) == ("resize", load["id"], expected)
    wait_equal(app.content_geometry, expected, 10, "content geometry after resize")


@both_desktops
def test_close_hides_and_second_launch_reshows_same_page(launch, home, server):
    app, load = started(launch, home)
    wid = app.window()
    mark = server.mark()

    app.close()
    app.wait_shown(False)
    assert server.wait(type="visibility", id=load["id"], since=mark)["state"] == "hidden"
    assert app.alive(), "closing the window ended the process"

    second = launch.run_second(home)
    assert second.returncode == 0, second.stderr
    app.wait_shown(True)
    assert len(app.visible_windows()) == 1
    if app.desktop.kind == "x11":  # a Wayland compositor names the window anew each time it is shown
        assert app.visible_windows() == [wid]
    assert server.wait(type="visibility", id=load["id"], since=mark)["state"] == "visible"
    # A round trip through the page after the re-show: a reload would have replaced the document by now.
    r = resize_content(app, server, (1000, 700))
    assert (kind_of(r), r["id"]) == ("resize", load["id"])
    assert server.matching(type="load", since=app.since) == [load]
    assert server.matching(type="pagehide", since=app.since) == []
    assert app.alive()


def quit_app(app, how):
    if how == "close, then SIGTERM":
        app.close()
        app.wait_shown(False)
    app.proc.send_signal(signal.SIGTERM)
    try:
        code = app.proc.wait(10)
    except subprocess.TimeoutExpired:
        pytest.fail("velmora did not exit within 10s of SIGTERM")
    assert code == 0, f"SIGTERM exit status {code}"


@both_desktops
@pytest.mark.parametrize("how", ["SIGTERM", "close, then SIGTERM"])
def test_size_comes_back_next_run(launch, home, server, how):
    chosen = (900, 600)
    app, load = started(launch, home)
    page_settles_on(server, load, FIRST_RUN)
    r = resize_content(app, server, chosen)
    assert (kind_of(r), r["id"], size_of(r)) == ("resize", load["id"], chosen)
    quit_app(app, how)

    again, load = started(launch, home)
    wait_equal(again.content_geometry, chosen, 10, "content geometry on the next run")
    page_settles_on(server, load, chosen)
    assert not again.maximized()


@pytest.mark.parametrize("how", ["SIGTERM", "close, then SIGTERM"])
def test_maximized_comes_back_next_run(launch, home, server, how):
    app, load = started(launch, home)
    page_settles_on(server, load, FIRST_RUN)
    mark = server.mark()
    app.xdo("wmctrl", "-i", "-r", "WID", "-b", "add,maximized_vert,maximized_horz")
    wait_equal(lambda: maximized_atoms(app), MAXIMIZED, 10, "_NET_WM_STATE after maximizing")
    server.wait(type="resize", id=load["id"], since=mark)
    quit_app(app, how)

    again, _ = started(launch, home)
    wait_equal(lambda: maximized_atoms(again), MAXIMIZED, 10, "_NET_WM_STATE on the next run")


def active_window(env):
    out = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], env=env, capture_output=True, text=True,
                         timeout=10).stdout
    m = re.search(r"window id # (0x[0-9a-f]+)", out)
    return int(m.group(1), 16) if m else None


def send_away(app, how):
    """Minimises the window, or covers it with another program's window that then has the focus."""
    if how == "minimized":
        app.xdo("xdotool", "windowminimize", "WID")
        wait_equal(app.wm_state, "Iconic", 10, "WM_STATE after minimising")
        return None
    other = subprocess.Popen(["xmessage", "-geometry", "1600x1000+0+0", "in the way"], env=app.env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
    poll_until(lambda: active_window(app.env) not in (None, app.window()), 10, "the other window to take the focus")
    return other


@pytest.mark.parametrize("how", ["minimized", "behind another window"])
def test_second_launch_brings_the_window_to_the_front(launch, home, server, how):
    app, load = started(launch, home)
    other = send_away(app, how)
    try:
        second = launch.run_second(home)
        assert second.returncode == 0, second.stderr
        wait_equal(app.wm_state, "Normal", 10, "WM_STATE after the second launch")
        wait_equal(lambda: active_window(app.env), app.window(), 10, "the active window")
    finally:
        if other:
            other.kill()
            other.wait(5)
    # The page is the same document.
    r = resize_content(app, server, (1000, 700))
    assert (kind_of(r), r["id"]) == ("resize", load["id"])
    assert server.matching(type="load", since=app.since) == [load]


def wm_icons(wid, env):
    """The images of _NET_WM_ICON: (width, height, ARGB pixels) each."""
    out = subprocess.run(["xprop", "-id", str(wid), "-notype", "32c", "_NET_WM_ICON"], env=env,
                         capture_output=True, text=True, timeout=10).stdout
    values = [int(v) for v in out.partition("=")[2].replace(",", " ").split()]
    icons = []
    while len(values) >= 2:
        w, h = values[:2]
        icons.append((w, h, values[2:2 + w * h]))
        values = values[2 + w * h:]
    return icons


def test_the_window_carries_its_icon_on_x11(launch, home, server):
    """What an X11 window manager or task bar draws; without it they show a generic one."""
    app, _ = started(launch, home)
    icons = wm_icons(app.window(), app.env)
    assert icons, "no _NET_WM_ICON"
    for w, h, pixels in icons:
        assert w > 0 and len(pixels) == w * h, (w, h, len(pixels))
        assert any(p >> 24 == 0xFF for p in pixels), f"the {w}x{h} image has no opaque pixel"
    assert max(w for w, _, _ in icons) >= 32, [(w, h) for w, h, _ in icons]


def test_maximize_button_shows_restore_while_maximized(pages):
    """Its glyph changes while the window is maximized and comes back after."""
    app = pages.app
    pages.hover(*pages.PROBE)  # away from the buttons: no hover colour, no tooltip, wherever the window goes
    before = app.content()

    def glyph():
        # The third button: left edge 58, 16 px, centred 23 px down, wherever the window is now.
        ox, oy = app.content_origin()
        return grab(app.env, ox + 58, oy + 15, 16, 16)
    # As drawn once the page's band colour has come in and been applied: the discs take their tint from it.
    plain = wait_still(glyph, 10, "the third button as first drawn")
    fire(app, "action", "zoom")
    wait_equal(lambda: maximized_atoms(app), MAXIMIZED, 10, "_NET_WM_STATE after maximising")
    # The window manager sets the state first and moves the frame after.
    poll_until(lambda: app.content() != before, 10, "the maximized window to take the screen")
    wait_still(app.content, 10, "the maximized window to stay")
    restore = poll_until(lambda: (lambda g: g if g != plain else None)(glyph()), 10, "the glyph to change")
    fire(app, "action", "zoom")
    wait_equal(lambda: maximized_atoms(app), (), 10, "_NET_WM_STATE after restoring")
    wait_equal(app.content, before, 10, "the window back where it was")
    wait_equal(glyph, plain, 10, "the maximise glyph")
    assert restore != plain


def test_a_buttons_tooltip_is_not_another_window(pages):
    """Over a window button its name shows as a tooltip: on X11 a window of its own, which GTK titles
    after the application. The app still has one window: a window that maps under the pointer shows a
    tooltip by itself, which a count of the app's windows must not take for a second one."""
    app = pages.app
    left, top, width, height = pages.lights()[0]
    pages.move(left + width / 2, top + height / 2)
    poll_until(pages.popups, 10, "the close button's tooltip")
    assert app.visible_windows() == [app.window()]


def test_window_buttons_read_as_what_they_do(launch, home, server, a11y):
    """Their accessible names follow the window: "Restore" while maximized; the keyboard can focus them."""
    pages = start_on_pages(launch, a11y.env(home), server)
    app = pages.app

    def buttons():
        return {n["name"]: n for n in a11y.find(app, role="push button") if n["name"] in NAMES}
    NAMES = ("Close", "Minimize", "Maximize", "Restore")
    seen = poll_until(lambda: (lambda b: b if len(b) == 3 else None)(buttons()), 15, "the three window buttons")
    assert sorted(seen) == ["Close", "Maximize", "Minimize"]
    assert all("focusable" in n["states"] for n in seen.values()), seen
    fire(app, "action", "zoom")
    wait_equal(lambda: sorted(buttons()), ["Close", "Minimize", "Restore"], 10, "the buttons' names, maximized")
    fire(app, "action", "zoom")
    wait_equal(lambda: sorted(buttons()), ["Close", "Maximize", "Minimize"], 10, "the buttons' names, restored")


def test_the_keyboard_reaches_the_window_buttons(pages):
    """Tab from the page's last field leaves the page for the buttons: the third, Return, and it maximises."""
    app = pages.app
    pages.hover(500, 475)  # the tb/ pages' last field
    pages.run("xdotool", "click", "1")
    # The Tab that leaves the page goes to the web process and back before GTK moves the focus, and a
    # key sent on meanwhile still goes to the page: the next keys wait for the page to have lost it.
    mark = pages.mark()
    pages.keys("Tab")
    pages.server.wait(type="blur", id=pages.id, since=mark, timeout=10)
    poll_until(pages.close_button_focused, 10, "the close button to show the focus")
    pages.keys("Tab", "Tab", "Return")
    wait_equal(lambda: maximized_atoms(app), MAXIMIZED, 10, "_NET_WM_STATE after Return on the third button")
    assert app.alive()


def test_page_of_a_desktop_that_prefers_dark_starts_dark(nav_launch, home, nav_server):
    """The styles are set up while the start page's web process starts: the page is dark from its
    first script on, never light first."""
    subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "color-scheme", "prefer-dark"], env=home,
                   check=True, timeout=10)
    page = start_on_nav_page(nav_launch, home, nav_server, page="nav/panels/")
    assert page.wait(type="scheme", since=page.app.since)["dark"] is True
    assert [r["dark"] for r in nav_server.matching(type="scheme", id=page.id)] == [True]
