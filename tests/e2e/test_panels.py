"""The page's panels: alert and confirm as modal dialogs on the window, prompt answered at once, the file chooser.

Every question the page asks gets exactly one answer, also when the window is closed under it.
"""

import os

import pytest

from harness import dialogs, grab, keys_to, poll_until, runs, start_on_nav_page, wait_dialog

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


def file_list(app, a11y, dialog):
    """The chooser's file list: its accessible node and its rows' text lines as (top, bottom) in screen
    pixels. The list's own rows are not in the accessible tree (GTK 4.8), so their text is read off the
    screen: runs of dark pixels down the name column (its header is drawn lighter)."""
    # The largest: the location's completions are a tree view too.
    tree = max(a11y.find(app, role="filler", name="GtkTreeView"), key=lambda n: n["extents"][2] * n["extents"][3])
    ox, oy, _, _ = app.desktop.windows.content(dialog)
    x, y, width, height = tree["extents"]
    white, black = (255, 255, 255), (0, 0, 0)
    ink = [black if any(max(p) < 110 for p in row) else white for row in grab(app.env, ox + x + 20, oy + y, 120, height)]
    return tree, [(oy + y + top, oy + y + bottom) for top, bottom in runs(ink, white)]


def test_file_chooser_gives_the_page_the_chosen_files(nav_launch, home, nav_server, a11y):
    panels = start_on_nav_page(nav_launch, a11y.env(home), nav_server, page="nav/panels/")
    folder = os.path.join(home["VELMORA_TEST_DIR"], "pick")
    os.makedirs(folder)
    for name in ("first.txt", "second.txt"):
        with open(os.path.join(folder, name), "w") as f:
            f.write(name)
    app, server = panels.app, panels.server

    # Ctrl+L lets one type where to go; once the folder's two files are listed and the list has the
    # keyboard, Ctrl+A selects them both and Open (Alt+O) hands them over.
    mark = server.mark()
    panels.clicked("files", mark)
    dialog = wait_dialog(app)
    keys_to(app, dialog, "ctrl+l")
    app.desktop.input.type(folder + "/")
    app.desktop.input.keys("Return")

    def listed():
        tree, lines = file_list(app, a11y, dialog)
        return "focused" in tree["states"] and len(lines) == 2
    poll_until(listed, 15, "the folder's two files listed, the keyboard in the list")
    keys_to(app, dialog, "ctrl+a")
    keys_to(app, dialog, "alt+o")
    chosen = panels.wait(type="files", since=mark)
    poll_until(lambda: dialogs(app) == [], 10, "the file chooser to go")
    assert (chosen["event"], chosen["names"]) == ("change", ["first.txt", "second.txt"])

    # Asked again and cancelled: the page keeps what it had.
    mark = server.mark()
    panels.clicked("files", mark)
    dialog = wait_dialog(app)
    keys_to(app, dialog, "Escape")
    cancelled = panels.wait(type="files", since=mark)
    assert (cancelled["event"], cancelled["names"]) == ("cancel", ["first.txt", "second.txt"])
    poll_until(lambda: dialogs(app) == [], 10, "the file chooser to go")
