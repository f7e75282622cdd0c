"""The page's panels: alert and confirm as modal dialogs on the window, prompt answered at once, the file chooser.

Every question the page asks gets exactly one answer, also when the window is closed under it.
"""

import os

import pytest

from harness import capture, dialogs, keys_to, poll_until, start_on_nav_page, wait_dialog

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


SELECTED = (0xEB, 0xEB, 0xEB)  # libadwaita's selected row: a grey over the list's white


def selected_lines(app, wid):
    """How many lines of text sit on selected rows of a window (the file chooser's list)."""
    x, y, w, h = app.desktop.windows.content(wid)
    raw = capture(app.env, x, y, w, h)
    lines, in_text = 0, False
    for row in range(len(raw) // (3 * w)):
        pixels = [tuple(raw[(row * w + i) * 3:(row * w + i) * 3 + 3]) for i in range(w)]
        # The longest stretch no lighter than the tint: a selected row with its text, unbroken by the
        # lighter gaps between buttons (the path bar's, the action bar's).
        start, best = None, (0, 0)
        for i, p in enumerate(pixels + [(255, 255, 255)]):
            if max(p) <= max(SELECTED) + 4:
                start = i if start is None else start
            elif start is not None:
                best = max(best, (start, i), key=lambda r: r[1] - r[0])
                start = None
        run = pixels[best[0]:best[1]]
        tinted = sum(1 for p in run if max(abs(a - b) for a, b in zip(p, SELECTED)) <= 4)
        # Dark text on a tinted band across most of the window.
        text = len(run) > w // 2 and tinted > len(run) // 2 and any(max(p) < 120 for p in run)
        if text and not in_text:
            lines += 1
        in_text = text
    return lines


def test_file_chooser_gives_the_page_the_chosen_files(panels, home):
    folder = os.path.join(home["VELMORA_TEST_DIR"], "pick")
    os.makedirs(folder)
    for name in ("first.txt", "second.txt"):
        with open(os.path.join(folder, name), "w") as f:
            f.write(name)
    app, server = panels.app, panels.server

    mark = server.mark()
    panels.clicked("files", mark)
    dialog = wait_dialog(app)
    # Ctrl+L lets one type where to go; then select everything there and press Open (Alt+O).
    def go_to_folder():
        keys_to(app, dialog, "ctrl+l")
        app.desktop.input.type(folder + "/")
        app.desktop.input.keys("Return")
    go_to_folder()
    tries = []

    def both_selected():
        # The chooser sometimes keeps the keyboard in its location entry, where Ctrl+A selects
        # the text: after a while the folder is asked for again.
        tries.append(None)
        if len(tries) % 25 == 0:
            go_to_folder()
        app.desktop.input.keys("ctrl+a")
        return selected_lines(app, dialog) == 2
    poll_until(both_selected, 30, "both files selected in the file chooser", interval=0.2)
    app.desktop.input.keys("alt+o")
    chosen = panels.wait(type="files", since=mark)
    assert (chosen["event"], chosen["names"]) == ("change", ["first.txt", "second.txt"])
    poll_until(lambda: dialogs(app) == [], 10, "the file chooser to go")

    # Asked again and cancelled: the page keeps what it had.
    mark = server.mark()
    panels.clicked("files", mark)
    dialog = wait_dialog(app)
    keys_to(app, dialog, "Escape")
    cancelled = panels.wait(type="files", since=mark)
    assert (cancelled["event"], cancelled["names"]) == ("cancel", ["first.txt", "second.txt"])
    poll_until(lambda: dialogs(app) == [], 10, "the file chooser to go")
