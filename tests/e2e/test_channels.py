"""What frames inside the origin's page can do through the shell's two message channels: the title bar
flag belongs to the origin's main-frame document alone, and costs a foreign frame's flood nothing; and
document.domain opens no way to the page's bridge for a page of another port of its host.

Foreign frames come from another host name (localhost) and from the same address on another port
(the nav server's).
"""

import base64
import json

import pytest

from harness import PageDriver, contrast, grab, peak_memory, start_on_pages, wait_still, window_button

BUTTON = (380, 23)  # the page's own control in its title bar band (www/channels/app.html)
BAND = (950, 23)  # empty title bar


class ChannelsPage(PageDriver):
    """The app on channels/app: a title bar band with a button, frames added by typed commands."""

    def command(self, *commands):
        text = base64.b64encode(json.dumps(list(commands)).encode()).decode()
        self.app.focus()
        self.input.type(text, delay=1)
        self.input.keys("Return")

    def frame(self, kind, src, action):
        """Adds a frame that does `action` (see www/channels/frame.html); returns once it has loaded."""
        mark = self.mark()
        self.command({"frame": kind, "src": src, "do": action})
        return self.server.wait(type="frame-load", kind=kind, parent=self.id, since=mark, timeout=20)

    def wait_frame(self, since, **fields):
        return self.server.wait(parent=self.id, since=since, timeout=60, **fields)


@pytest.fixture
def channels(launch, home, server):
    return start_on_pages(launch, home, server, page="channels/", driver=ChannelsPage)


def frame_src(server, kind, nav_server=None):
    return {"foreign": server.foreign, "same": server.base,
            "port": f"http://127.0.0.1:{nav_server.port}" if nav_server else None}[kind] + "/e2e/channels/frame.html"


@pytest.mark.desktops("x11", "wayland")
@pytest.mark.parametrize("kind", ["foreign", "same"], ids=["foreign frame", "own subframe"])
def test_a_frame_cannot_claim_the_title_bar(channels, server, kind):
    """A frame posts true on the title bar channel again and again: a press on the page's own title bar
    button still reaches the page and moves nothing, and the empty band still moves the window."""
    pages = channels
    mark = pages.mark()
    loaded = pages.frame(kind, frame_src(server, kind), "titlebar-true")
    assert loaded["origin"] == (server.foreign if kind == "foreign" else server.base)
    pages.wait_frame(mark, type="posted", kind=kind)
    pages.app.focus()

    mark = pages.mark()
    before, after = pages.drag(*BUTTON)
    assert after == before, "a press on the page's button moved the window"
    presses = pages.presses(pages.settle(mark))
    assert presses[0] == ("mousedown", "tb-button") and presses[1][0] == "mouseup", presses

    # The page's own title bar goes on working while the frame keeps posting.
    mark = pages.mark()
    before, after = pages.drag(*BAND)
    assert after[0] > before[0], f"the window did not follow the pointer: {before} -> {after}"
    assert pages.presses(pages.settle(mark)) == [], "the page saw a press the shell took"


LIGHTS = (18, 38, 58)  # the window buttons' left edges


@pytest.mark.desktops("x11", "wayland")
def test_frames_cannot_tell_the_band_colour(channels, server):
    """A foreign frame and an own subframe each report a black band over the page's light one: the window
    buttons stay as the page's own report made them, dark glyphs that stand out from the light band."""
    pages = channels
    app = pages.app
    mark = pages.mark()
    for kind in ("foreign", "same"):
        pages.frame(kind, frame_src(server, kind), "titlebar-band")
        pages.wait_frame(mark, type="posted-band", kind=kind)
    # The page's bridge call reaches the UI process after everything the frames posted before it.
    mark = pages.mark()
    pages.command({"call": "nothing"})
    pages.server.wait(type="called", id=pages.id, since=mark, timeout=60)
    ox, oy = app.content_origin()
    # Any redraw the reports would have caused is done by then.
    wait_still(lambda: grab(app.env, ox, oy, 100, 46), 10, "the buttons to hold still")
    band = grab(app.env, ox + 95, oy + 23, 1, 1)[0][0]
    for left in LIGHTS:
        disc, glyph = window_button(app, left)
        assert min(contrast(glyph, band), contrast(glyph, disc)) >= 3, (left, band, disc, glyph)
        assert max(glyph) < 128, f"the glyph at {left} is light: {glyph}"


def test_huge_title_bar_posts_of_a_foreign_frame_cost_the_ui_process_nothing(channels, server):
    """41 posts of 64 MB strings from a foreign frame: none reaches the UI process, whose peak memory
    stays where it was, and the page's title bar answers the next press as ever."""
    pages = channels
    pid = pages.app.proc.pid
    peak = peak_memory(pid)
    mark = pages.mark()
    pages.frame("foreign", frame_src(server, "foreign"), "titlebar-huge")
    posted = pages.wait_frame(mark, type="posted-huge", kind="foreign")
    assert (posted["count"], posted["size"]) == (41, 64 << 20)
    # The page's bridge call reaches the UI process after everything the frame posted before it.
    mark = pages.mark()
    pages.command({"call": "nothing"})
    assert pages.server.wait(type="called", id=pages.id, since=mark, timeout=60)["error"] == "unknown action"
    grown = peak_memory(pid) - peak
    assert grown < 32 * 1024, f"the UI process's peak memory grew by {grown} kB"
    before, after = pages.drag(*BAND)
    assert after[0] > before[0], f"the window did not follow the pointer: {before} -> {after}"


@pytest.mark.parametrize("kind, reached", [("port", False), ("same", True)],
                         ids=["another port of the host", "the origin's own frame"])
def test_document_domain_opens_no_way_to_the_bridge(channels, server, nav_server, kind, reached):
    """The page sets document.domain to itself, as many do, and so does a frame of the same address on
    another port: the frame still cannot reach the page, nor call its bridge. A frame of the origin
    itself reaches both, as ever."""
    pages = channels
    mark = pages.mark()
    pages.command({"domain": True})
    own = pages.server.wait(type="domain-set", id=pages.id, since=mark, timeout=20)
    assert own["before"] == own["after"] == "127.0.0.1"
    pages.frame(kind, frame_src(server, kind, nav_server), "domain")
    r = pages.wait_frame(mark, type="domain", kind=kind)
    assert r["origin"] == (f"http://127.0.0.1:{nav_server.port}" if kind == "port" else server.base)
    assert (r["before"], r["after"]) == ("127.0.0.1", "127.0.0.1")
    assert r["reached"] is reached, r
    if reached:
        assert r["call"] == {"ok": True, "value": False}, r
    else:
        assert "error" in r and r["call"]["sync"] is True, r
