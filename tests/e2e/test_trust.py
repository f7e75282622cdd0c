"""What a frame of another origin cannot do in the real app: put its own page in the window, or start
desktop programs; and what the page itself still can (own blob pages, mail and phone links)."""

import pytest

from harness import start_on_nav_page

FRAME_AT = (120, 300)  # where trust/app.html places its foreign frame


class TrustPage:
    def __init__(self, launch, env, server):
        self.page = start_on_nav_page(launch, env, server, page="trust/")
        self.app, self.server = self.page.app, server

        def frame_load(r):
            return r.get("type") == "load" and r.get("inFrame") and r.get("params", {}).get("parent") == self.page.id
        frame_load.__doc__ = "the foreign frame's load"
        self.frame = server.wait(frame_load, since=self.app.since, timeout=30, consume=False)

    def click_in_frame(self, element):
        """A real click on an element of the foreign frame; returns once the frame saw it."""
        x, y = self.frame["centres"][element]
        mark = self.server.mark()
        self.page.run("xdotool", "mousemove", *self.app.at(FRAME_AT[0] + x, FRAME_AT[1] + y))
        self.page.run("xdotool", "click", "1")
        self.server.wait(type="click", target=element, id=self.frame["id"], since=mark, timeout=10)


@pytest.fixture
def trust(launch, home, server, default_apps):
    return TrustPage(launch, home, server)


def test_a_foreign_frame_loads_in_place_but_cannot_fill_the_window(trust, default_apps):
    assert trust.frame["href"].startswith(trust.server.foreign + "/e2e/trust/frame")
    mark = trust.server.mark()
    trust.click_in_frame("top-blob")
    # The frame's own page, made in memory, would report within moments of the click.
    with pytest.raises(AssertionError, match="no such report"):
        trust.server.wait(page="foreign blob", since=mark, timeout=5)
    trust.page.clicked("probe", since=mark)
    assert trust.server.matching(type="pagehide", id=trust.page.id, since=mark) == []
    assert default_apps.opened() == []  # nothing to hand to the browser either


def test_an_own_blob_page_may_fill_the_window(trust):
    mark = trust.server.mark()
    trust.page.click("own-blob")
    shown = trust.server.wait(page="own blob", parent=trust.page.id, since=mark, timeout=15)
    assert shown["href"].startswith("blob:" + trust.server.origin.split("/e2e/")[0] + "/")
    assert shown["inFrame"] is False


def test_only_composing_links_reach_the_desktop(trust, default_apps):
    """Links in a foreign frame to ssh: and smb: start nothing; the page's mail and phone links open."""
    for element in ("ssh", "smb"):
        trust.click_in_frame(element)
    expected = []
    for element, opened in [
        ("mailto", ("browser", "mailto:ann@example.com?subject=Notes")),
        ("blank-mailto", ("browser", "mailto:bob@example.com")),  # a target frame that is not ours
        ("open-tel", ("phone", "tel:+15550100")),  # window.open from a click
    ]:
        trust.page.click(element)
        expected.append(opened)
        assert default_apps.wait_opened(len(expected)) == expected
    assert default_apps.opened() == expected


def test_a_mail_address_reaches_the_mail_program_with_its_composing_fields_only(trust, default_apps):
    """A foreign frame's mail link that names files to attach: after a click, the mail program is given the
    address, subject and body, and nothing else."""
    trust.click_in_frame("attach-mailto")
    assert default_apps.wait_opened(1) == [("browser", "mailto:eve@example.com?subject=Hi&body=Hello")]
