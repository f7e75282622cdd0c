"""The page's title bar as the window's: presses in its band move the window, a double press does what
the desktop says, and the window buttons drawn over the page.

Points are content pixels on the tb/ pages (www/tb/page.css): at zoom 1 they are also CSS pixels.
"""

import pytest

from harness import start_on_pages

BAND = (950, 23)  # the empty band: no control there at any zoom used here

pytestmark = pytest.mark.desktops("x11", "wayland")

# HiDPI: the band and the buttons where they are at scale 1, in logical pixels.
with_scale_2 = pytest.mark.desktops("x11", "wayland", "wayland-scale2")


@pytest.fixture(scope="class")
def shared_pages(class_launch, desktop, server):
    return start_on_pages(class_launch, desktop.new_home("titlebar"), server)


@with_scale_2
class TestPressInTitlebar:
    """One app; every case sets its zoom first."""

    @pytest.mark.parametrize("zoom, point, expected", [
        (1.0, BAND, "drag"),
        (1.0, (250, 23), "tb-button"),
        (1.0, (390, 23), "tb-input"),
        (1.0, (530, 23), "tb-tab"),
        (1.0, (950, 60), "sub"),        # empty title bar, but below the band
        (1.0, (950, 44), "drag"),       # the band's last rows
        (1.0, (950, 48), "sub"),        # the first below it
        (1.0, (250, 190), "low"),       # a title bar lower on the page
        (1.0, (1050, 23), "drag"),      # sign-in area, outside its card
        (1.0, (1200, 23), "auth-card"),
        (1.0, (1050, 250), "auth"),     # sign-in area below the band
        (1.5, (950, 60), "drag"),       # CSS y 40: the band is 69 px now
        (1.5, (950, 75), "sub"),        # CSS y 50
        (1.5, (950, 67), "drag"),       # the zoomed band's last rows
        (1.5, (950, 71), "sub"),        # CSS y 47.3
    ], ids=["empty band", "button", "input", "tab", "below band", "band's end", "just below band", "lower title bar",
            "auth area", "auth card", "auth below band", "zoomed band", "below zoomed band", "zoomed band's end",
            "just below zoomed band"])
    def test_press_and_drag(self, shared_pages, zoom, point, expected):
        pages = shared_pages
        pages.app.focus()
        pages.set_zoom(zoom)
        mark = pages.mark()
        before, after = pages.drag(*point, follows=expected == "drag")
        presses = pages.presses(pages.settle(mark))
        if expected == "drag":
            assert after[0] > before[0], f"the window did not follow the pointer: {before} -> {after}"
            assert presses == [], "the page saw a press the shell took"
        else:
            assert after == before, "a press the page should have got moved the window"
            assert [p[0] for p in presses[:2]] == ["mousedown", "mouseup"], presses
            assert presses[0] == ("mousedown", expected), presses
            down = pages.server.matching(type="mousedown", id=pages.id, since=mark)[0]
            off = (abs(down["x"] - point[0] / zoom), abs(down["y"] - point[1] / zoom))
            assert max(off) <= 1, f"the page got the press at {down['x']},{down['y']} CSS px"


def double_press(pages, point):
    pages.hover(*point)
    pages.click(repeat=2, delay=80)


@pytest.mark.parametrize("setting, effect", [
    (None, "maximize"),
    ("toggle-maximize", "maximize"),
    ("minimize", "minimize"),
    ("none", None),
], ids=["default", "toggle-maximize", "minimize", "none"])
def test_double_press_follows_desktop_setting(launch, home, server, desktop_settings, setting, effect):
    if setting is not None:
        desktop_settings({"Gtk/TitlebarDoubleClick": setting})
    pages = start_on_pages(launch, home, server)
    app = pages.app
    mark = pages.mark()
    before = app.position()
    double_press(pages, BAND)
    if effect == "maximize":
        app.wait_maximized()
        if app.desktop.can_maximize:
            # Elsewhere in the band: at the same spot it would count as a third and fourth press.
            double_press(pages, (BAND[0] - 100, BAND[1]))
            app.wait_maximized(False)
    elif effect == "minimize":
        app.wait_minimized()
        app.unminimize()  # back, for the probe below
    presses = pages.presses(pages.settle(mark))
    if effect is None:
        assert (app.maximized(), app.minimized(), app.position()) == (False, False, before)
    assert presses == [], "the page saw presses the shell took"


LIGHTS = [("close", 18), ("minimize", 38), ("maximize", 58)]  # left edges; each 16 px, centred 23 px down


@with_scale_2
def test_window_buttons_are_drawn_in_place(pages):
    scale = getattr(pages.app.desktop, "scale", 1)
    if scale != 1:  # drawn at the output's scale, not drawn small and enlarged by the compositor
        assert scale in pages.app.buffer_scales()
    pages.hover(*pages.PROBE)  # away from the buttons: no hover colour, no tooltip
    boxes = pages.lights()
    assert len(boxes) == 3, f"expected three buttons over the band, found {boxes}"
    for (name, left), (x, top, w, h) in zip(LIGHTS, boxes):
        off = (abs(x - left), abs(w - 16), abs(h - 16), abs(top + h / 2 - 23))
        assert max(off) <= 1, f"{name} button drawn at x {x}, y {top}, {w}x{h}"


def centre(left):
    return left + 8, 23


@pytest.mark.parametrize("name", [n for n, _ in LIGHTS])
def test_window_button_click(pages, name):
    app = pages.app
    left = dict(LIGHTS)[name]
    mark = pages.mark()
    # The band's flag is set: the button must still win.
    pages.hover(*BAND)
    pages.move(*centre(left))
    pages.click()
    if name == "close":
        app.wait_shown(False)
        assert app.alive(), "the close button ended the process"
        app.action("show-window")
        app.wait_shown(True)
    elif name == "minimize":
        app.wait_minimized()
        app.unminimize()
    else:
        app.wait_maximized()
        if app.desktop.can_maximize:
            pages.move(*centre(left))  # the content moved with the frame
            pages.click()
            app.wait_maximized(False)
    assert pages.presses(pages.settle(mark)) == [], "the page saw a press on a window button"


def test_dragging_from_a_window_button_does_not_move_the_window(pages):
    app = pages.app
    mark = pages.mark()
    pages.hover(*BAND)
    before, after = pages.drag(*centre(dict(LIGHTS)["maximize"]), hover=False)
    presses = pages.presses(pages.settle(mark))
    assert after == before, "a press on a window button moved the window"
    # Released away from the button: no click.
    assert not app.maximized()
    assert presses == [], "the page saw a press on a window button"
