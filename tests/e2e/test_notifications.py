"""The page's notifications in the real app: asked once per origin after a click, kept, shown by the desktop's
notification service (a fake on the test session bus, which GApplication uses there: no portal, no
org.gtk.Notifications), withdrawn by the page, and clicked back into the page; other sites' frames are refused
without a question."""

import os

import pytest

from harness import APP_ID, build_dir, dialogs, keys_to, poll_until, start_on_nav_page, wait_dialog, wait_equal

both_desktops = pytest.mark.desktops("x11", "wayland")

FRAME_AT = (120, 300)  # where notify/app.html places its foreign frame
BODY = 'Ann <b>edited</b> "Groceries" & <a href="https://example.com">more</a>'


def kept(app):
    """The notification-permissions setting of the app's HOME, as gsettings prints it."""
    env = dict(app.env, GSETTINGS_SCHEMA_DIR=os.path.join(build_dir(), "schemas"), GSETTINGS_BACKEND="keyfile")
    return app.desktop.run(["gsettings", "get", APP_ID, "notification-permissions"], env=env).stdout.strip()


class NotifyPage:
    def __init__(self, launch, env, server):
        self.page = start_on_nav_page(launch, env, server, page="notify/")
        self.app, self.server = self.page.app, server
        self.origin = f"http://127.0.0.1:{server.port}"

    def at_load(self):
        return self.page.wait(type="permission", when="load", since=self.app.since)["value"]

    def ask(self):
        """Clicks the page's button that asks; returns the page's mark from before the click."""
        mark = self.server.mark()
        self.page.clicked("ask", mark)
        return mark

    def answer(self, since):
        return self.page.wait(type="permission", when="asked", since=since)

    def notify(self):
        mark = self.server.mark()
        self.page.clicked("notify", mark)
        return mark

    def foreign_frame(self):
        def load(r):
            params = r.get("params", {})
            return (r.get("type") == "load" and r.get("inFrame") and params.get("parent") == self.page.id
                    and params.get("kind") == "foreign")
        load.__doc__ = "the foreign frame's load"
        return self.server.wait(load, since=self.app.since, timeout=30, consume=False)


def no_question(app):
    assert dialogs(app) == [], "a question was put to the user"


@both_desktops
def test_asked_once_allowed_shown_withdrawn_clicked_and_kept(launch, home, server, notifications):
    n = NotifyPage(launch, home, server)
    assert n.at_load() == "default"

    mark = n.ask()
    dialog = wait_dialog(n.app)
    assert n.app.desktop.windows.title(dialog) == f"Allow notifications from 127.0.0.1:{server.port}?"
    assert n.server.matching(type="permission", when="asked", since=mark) == [], "answered before the user"
    keys_to(n.app, dialog, "Return")  # "Allow" is the default
    assert n.answer(mark)["value"] == "granted"
    poll_until(lambda: dialogs(n.app) == [], 10, "the question to go")
    assert kept(n.app) == f"{{'{n.origin}': true}}"

    # Asked once: the same origin's next request is answered from what is kept.
    mark = n.ask()
    assert n.answer(mark)["value"] == "granted"
    no_question(n.app)

    mark = n.notify()
    [sent] = notifications.wait_method("Notify")
    n.page.wait(type="notification", event="show", n=1, since=mark)
    shown = notifications.notified()[0]
    assert shown["summary"] == "Shared note 1 changed"
    # The service reads the body as markup: the page's text arrives escaped, to be shown as it was written.
    assert shown["body"] == BODY.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace(
        '"', "&quot;")
    # The application's icon and the click; nothing of the page's own (its icon, tag or data).
    assert shown["app_icon"] == "" and shown["actions"] == ["default", ""]
    assert shown["hints"] == {"desktop-entry": APP_ID, "image-path": APP_ID, "urgency": 1}

    mark = n.server.mark()
    n.page.clicked("close", mark)
    [closed] = notifications.wait_method("CloseNotification")
    assert closed["args"] == [1]

    # A click on a notification brings the window back, un-minimised where the desktop minimises, and the page
    # gets the click.
    n.notify()
    notifications.wait_method("Notify", 2)
    if n.app.desktop.kind == "x11":
        n.app.xdo("xdotool", "windowminimize", "WID")
        wait_equal(n.app.wm_state, "Iconic", 10, "WM_STATE after minimising")
    else:
        n.app.close()
        n.app.wait_shown(False)
    mark = n.server.mark()
    notifications.click(2)
    n.page.wait(type="notification", event="click", n=2, since=mark)
    if n.app.desktop.kind == "x11":
        wait_equal(n.app.wm_state, "Normal", 10, "WM_STATE after the click")
    else:
        n.app.wait_shown(True)

    # A later start: the page knows at load, and asking asks nothing.
    n.app.stop()
    again = NotifyPage(launch, home, server)
    assert again.at_load() == "granted"
    mark = again.ask()
    assert again.answer(mark)["value"] == "granted"
    no_question(again.app)

    # The menu's Reset Notification Permission takes the answer back.
    again.app.action("forget-notifications")
    poll_until(lambda: kept(again.app) == "@a{sb} {}", 10, "the kept answer to go")


@both_desktops
def test_dont_allow_and_other_sites_frames_show_nothing(launch, home, server, notifications):
    n = NotifyPage(launch, home, server)
    frame = n.foreign_frame()

    # Another site's frame, after a real click in it: refused, and nobody is asked.
    x, y = frame["centres"]["frame-ask"]
    mark = n.server.mark()
    n.app.desktop.input.to(*n.app.at(FRAME_AT[0] + x, FRAME_AT[1] + y))
    n.app.desktop.input.click()
    refused = n.server.wait(type="permission", when="asked", id=frame["id"], since=mark, timeout=10)
    assert refused["value"] == "denied"
    no_question(n.app)
    assert kept(n.app) == "@a{sb} {}"

    # The page is still asked; Escape is "Don't Allow".
    mark = n.ask()
    dialog = wait_dialog(n.app)
    keys_to(n.app, dialog, "Escape")
    assert n.answer(mark)["value"] == "denied"
    poll_until(lambda: dialogs(n.app) == [], 10, "the question to go")
    assert kept(n.app) == f"{{'{n.origin}': false}}"

    mark = n.notify()
    n.page.wait(type="notification", event="error", n=1, since=mark)
    assert notifications.calls == []
