"""The window buttons stay readable over whatever band the page draws, in a light and a dark desktop: at
rest, hovered and pressed, each glyph keeps 3:1 (WCAG 2.1 non-text contrast) against the band and against
its own disc, read from the window's pixels. The fallback page follows the desktop's dark scheme.

Points are content pixels (CSS pixels at zoom 1) on the bands/ page, whose band is the tb/ pages' one.
"""

import subprocess

import pytest

from harness import (DARK_BACKGROUND, PageDriver, contrast, differs, grab, poll_until, start_on_pages, wait_fallback,
                     wait_still, window_button)

LIGHTS = [("close", 18), ("minimize", 38), ("maximize", 58)]  # left edges; each 16 px, its top 15 px down
BANDS = {"light": (0xC8, 0xD8, 0xE8), "dark": (0x1E, 0x29, 0x3B)}  # www/bands/app.html
SCHEMES = {"light": "default", "dark": "prefer-dark"}
MINIMUM = 3.0


def set_scheme(env, scheme):
    subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "color-scheme", SCHEMES[scheme]], env=env,
                   check=True, timeout=10)


class BandsPage(PageDriver):

    def button(self, left):
        """The button's 16 x 16 pixels, at the desktop's scale."""
        ox, oy = self.app.content_origin()
        scale = getattr(self.app.desktop, "scale", 1)
        return grab(self.app.env, ox + left, oy + 15, 16, 16, scale)

    def band(self):
        """The band's colour right of the buttons."""
        ox, oy = self.app.content_origin()
        return grab(self.app.env, ox + 95, oy + 23, 1, 1)[0][0]

    def disc(self, rows):
        """The disc's colour, left of the glyph."""
        scale = getattr(self.app.desktop, "scale", 1)
        return rows[8 * scale][2 * scale]

    def measure(self, left):
        """(band, disc, glyph) of the button at `left`."""
        return (self.band(), *window_button(self.app, left))

    def settled_disc(self, left, unlike=None):
        """The disc's colour once the button holds still, and once the disc differs from `unlike` when given
        (a colour the button is known to leave)."""
        if unlike is not None:
            poll_until(lambda: self.disc(self.button(left)) != unlike, 10, f"the disc at {left} to change")
        return self.disc(wait_still(lambda: self.button(left), 10, f"the button at {left} to hold still"))


@pytest.fixture(scope="class")
def bands(class_launch, desktop):
    home = desktop.new_home("contrast")
    set_scheme(home, "light")
    pages = start_on_pages(class_launch, home, class_launch.server, page="bands/", driver=BandsPage)
    pages.now = ("light", "light")  # the desktop's scheme and the page's band
    return pages


@pytest.mark.desktops("x11", "wayland")
class TestButtonContrast:
    """One app; the desktop's scheme and the page's band are switched under it."""

    @pytest.mark.parametrize("scheme, band", [("light", "light"), ("light", "dark"), ("dark", "dark"),
                                              ("dark", "light")],
                             ids=["light desktop, light band", "light desktop, dark band",
                                  "dark desktop, dark band", "dark desktop, light band"])
    def test_each_button_stands_out_at_rest_hovered_and_pressed(self, bands, scheme, band):
        pages, app = bands, bands.app
        was_scheme, was_band = pages.now
        pages.hover(*pages.PROBE)  # away from the buttons: no hover, no tooltip
        before = {left: pages.disc(pages.button(left)) for _, left in LIGHTS}
        mark = pages.mark()
        if scheme != was_scheme:
            set_scheme(app.env, scheme)
            pages.server.wait(type="scheme", dark=scheme == "dark", since=mark, timeout=15)
        if band != was_band:
            pages.keys("b" if band == "dark" else "l")
            pages.server.wait(type="band", since=mark, timeout=10)
            poll_until(lambda: not differs(pages.band(), BANDS[band], 3), 10, f"the {band} band painted")
        pages.now = (scheme, band)
        seen = {}
        for name, left in LIGHTS:
            # A new band: the disc, opaque, changes once the shell has heard of it (its edge at once).
            rest = pages.settled_disc(left, unlike=before[left] if band != was_band else None)
            seen[name, "rest"] = pages.measure(left)
            pages.move(left + 8, 23)
            hovered = pages.settled_disc(left, unlike=rest)
            seen[name, "hovered"] = pages.measure(left)
            pages.input.down(1)
            try:
                pages.settled_disc(left, unlike=hovered)
                seen[name, "pressed"] = pages.measure(left)
            finally:
                pages.move(*pages.PROBE)  # released away from the button: no click
                pages.input.up(1)
        assert all(not differs(b, BANDS[band], 3) for b, _, _ in seen.values()), seen
        low = {k: (round(contrast(g, b), 2), round(contrast(g, d), 2), b, d, g) for k, (b, d, g) in seen.items()
               if min(contrast(g, b), contrast(g, d)) < MINIMUM}
        assert not low, f"glyphs under {MINIMUM}:1 against (band, disc): {low}"
        assert app.shown() and not app.maximized() and not app.minimized(), "a press on a button went through"


    def test_buttons_follow_the_band_where_they_are_at_another_zoom(self, bands):
        """At zoom 2 the buttons stand over the first 37 CSS pixels of the band: a dark block there, on
        the light band, gives them light glyphs."""
        pages, app = bands, bands.app
        scheme, band = pages.now
        assert band == "light", "the block is dark: it must stand on the light band"
        pages.hover(*pages.PROBE)
        before = {left: pages.disc(pages.button(left)) for _, left in LIGHTS}
        mark = pages.mark()
        pages.set_zoom(2.0)
        pages.keys("k")
        assert pages.server.wait(type="block", since=mark, timeout=10)["shown"] is True
        ox, oy = app.content_origin()
        block = poll_until(lambda: (lambda p: p if not differs(p, BANDS["dark"], 3) else None)(
            grab(app.env, ox + 4, oy + 23, 1, 1)[0][0]), 10, "the block painted")
        try:
            for name, left in LIGHTS:
                pages.settled_disc(left, unlike=before[left])
                disc, glyph = window_button(app, left)
                assert min(contrast(glyph, block), contrast(glyph, disc)) >= MINIMUM, (name, block, disc, glyph)
        finally:
            mark = pages.mark()
            pages.keys("k")
            pages.server.wait(type="block", since=mark, timeout=10)
            pages.set_zoom(1.0)


def test_fallback_page_is_dark_on_a_dark_desktop(launch, home, site):
    """The same page, light on the dark background, and the buttons over it stand out."""
    set_scheme(home, "dark")
    site.publish("first")
    site.up()
    site.down()  # nothing cached: the fallback page
    app = launch(home, origin=site.origin)
    app.window()
    wait_fallback(app, dark=True)
    for name, left in LIGHTS:
        disc, glyph = window_button(app, left)
        assert min(contrast(glyph, DARK_BACKGROUND), contrast(glyph, disc)) >= MINIMUM, (name, disc, glyph)
