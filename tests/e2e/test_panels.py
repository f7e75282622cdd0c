"""The page's panels: alert and confirm as modal dialogs on the window, prompt answered at once, the file chooser.

Every question the page asks gets exactly one answer, also when the window is closed under it.
"""

import os
import time

import pytest

from harness import Timeout, dialogs, keys_to, poll_until, start_on_nav_page, wait_dialog

both_desktops = pytest.mark.desktops("x11", "wayland")


@pytest.fixture
def panels(nav_launch, home, nav_server):
    return start_on_nav_page(nav_launch, home, nav_server, page="nav/panels/")


def answered_once(panels, since, kind, n):
    """After a click the page reports once it has seen it: by then any second answer would be in."""
    panels.clicked("probe", since)
    answers = [(r["kind"], r["n"]) for r in panels.server.matching(type="answer", id=panels.id, since=since)]
    assert answers == [(kind, n)]


@both_desktops
class TestAnswers:
    """One app on nav/panels; every case answers what it asks."""

    @pytest.fixture(scope="class")
    def asked(self, class_nav_launch, desktop, nav_server):
        return start_on_nav_page(class_nav_launch, desktop.new_home("answers"), nav_server, page="nav/panels/")

    @pytest.mark.parametrize("kind, key, value", [
        ("alert", "Return", "undefined"),
        ("alert", "Escape", "undefined"),
        ("confirm", "Return", True),
        ("confirm", "Escape", False),
    ])
    def test_dialog_holds_the_page_until_answered(self, asked, kind, key, value):
        app, server = asked.app, asked.server
        mark = server.mark()
        asked.click(kind)  # the page reports its click only once the dialog is answered
        dialog = wait_dialog(app)
        assert server.matching(type="answer", since=mark) == [], "the page went on before the dialog was answered"
        keys_to(app, dialog, key)
        answer = asked.wait(type="answer", kind=kind, since=mark)
        assert answer["value"] == value
        poll_until(lambda: dialogs(app) == [], 10, "the dialog to go")
        answered_once(asked, mark, kind, answer["n"])

    def test_prompt_answers_null_without_a_dialog(self, asked):
        mark = asked.server.mark()
        asked.clicked("prompt", mark)
        answer = asked.wait(type="answer", kind="prompt", since=mark)
        assert answer["value"] is None
        assert dialogs(asked.app) == []
        answered_once(asked, mark, "prompt", answer["n"])


# While a modal dialog is up GTK passes the window no keys and drops the window
# manager's close; the window can still be closed by its menu action.
@both_desktops
@pytest.mark.parametrize("kind, value", [("alert", "undefined"), ("confirm", False)])
def test_closing_the_window_answers_the_dialog(panels, kind, value):
    app, server = panels.app, panels.server
    mark = server.mark()
    panels.click(kind)  # the page reports its click only once the dialog is answered
    wait_dialog(app)
    app.action("close-window")
    answer = panels.wait(type="answer", kind=kind, since=mark, timeout=10)
    assert (answer["n"], answer["value"]) == (1, value)
    app.wait_shown(False)
    assert dialogs(app) == [], "the dialog stayed"
    app.action("show-window")
    app.wait_shown(True)
    answered_once(panels, mark, kind, 1)


def test_file_chooser_gives_the_page_the_chosen_files(panels, home):
    folder = os.path.join(home["VELMORA_TEST_DIR"], "pick")
    os.makedirs(folder)
    for name in ("first.txt", "second.txt"):
        with open(os.path.join(folder, name), "w") as f:
            f.write(name)
    app, server = panels.app, panels.server

    # Ctrl+L lets one type where to go, Ctrl+A selects everything there and Open (Alt+O) hands it
    # over. The chooser sometimes keeps the keyboard in its location entry, where Ctrl+A selects the
    # text: then only the file in focus comes back, or nothing does, and the user simply picks again.
    both = ["first.txt", "second.txt"]
    chosen = None
    for _ in range(5):
        mark = server.mark()
        panels.clicked("files", mark)
        dialog = wait_dialog(app)
        keys_to(app, dialog, "ctrl+l")
        app.desktop.input.type(folder + "/")
        app.desktop.input.keys("Return")
        time.sleep(1)  # the folder listed
        keys_to(app, dialog, "ctrl+a")
        time.sleep(0.5)
        keys_to(app, dialog, "alt+o")
        try:
            chosen = panels.wait(type="files", since=mark, timeout=5)
        except Timeout:
            keys_to(app, dialog, "Escape")  # still open, in the folder: answered as cancelled
            chosen = panels.wait(type="files", since=mark)
        poll_until(lambda: dialogs(app) == [], 10, "the file chooser to go")
        if chosen["event"] == "change" and chosen["names"] == both:
            break
    assert (chosen["event"], chosen["names"]) == ("change", both)

    # Asked again and cancelled: the page keeps what it had.
    mark = server.mark()
    panels.clicked("files", mark)
    dialog = wait_dialog(app)
    keys_to(app, dialog, "Escape")
    cancelled = panels.wait(type="files", since=mark)
    assert (cancelled["event"], cancelled["names"]) == ("cancel", ["first.txt", "second.txt"])
    poll_until(lambda: dialogs(app) == [], 10, "the file chooser to go")
