"""Page drivers: the test pages' reports, and real pointer and key input on them."""

from .processes import poll_until
from .readers import differs, grab, runs
from .windows import dialogs, keys_to, wait_dialog, window_info


class PageDriver:
    """Real pointer and keys on an app showing the tb/ pages, and what those pages report.

    Points are content pixels; the page sees them divided by its zoom.
    """

    PROBE = (800, 330)  # CSS px: a plain spot of the page, away from everything the shell handles

    def __init__(self, app, load):
        self.app = app
        self.server = app.server
        self.load = load
        self.zoom = 1.0

    @property
    def id(self):
        return self.load["id"]

    def run(self, *argv, check=True):
        return self.app.launcher.desktop.run([str(a) for a in argv], env=self.app.env, check=check)

    def mark(self):
        return self.server.mark()

    @property
    def input(self):
        return self.app.desktop.input

    def move(self, x, y):
        self.input.to(*self.app.at(x, y))

    def click(self, button=1, repeat=1, delay=80):
        """Presses and releases a button where the pointer is (`repeat` times, `delay` ms apart)."""
        self.input.click(button, repeat, delay)

    def hover(self, x, y):
        """Moves the pointer to (x, y) and returns the page's mousemove report from there.

        The title bar script has posted its flag by then: it listens before the page does.
        """
        mark = self.mark()
        # A detour, so that the last move is a real motion even if the pointer was already there.
        self.move(x - 3, y)
        self.move(x, y)
        cx, cy = x / self.zoom, y / self.zoom

        def there(r):
            return r.get("type") == "mousemove" and abs(r["x"] - cx) <= 1 and abs(r["y"] - cy) <= 1
        there.__doc__ = f"mousemove at {cx:.1f},{cy:.1f} CSS px"
        return self.server.wait(there, type="mousemove", id=self.id, since=mark, timeout=10)

    def keys(self, *keys):
        self.input.keys(*keys)

    def set_zoom(self, zoom):
        """Back to actual size, then Ctrl+plus until `zoom`; returns the page's view after it."""
        steps = round((zoom - 1.0) / 0.1)
        assert steps >= 0
        self.keys("ctrl+0", *["ctrl+plus"] * steps)
        view = self.key_probe()
        self.zoom = zoom
        return view

    def key_probe(self):
        """Presses a key the shell leaves alone; the page's keydown tells its view size at that point."""
        mark = self.mark()
        self.keys("F2")
        return self.server.wait(type="keydown", key="F2", id=self.id, since=mark, timeout=10)

    def drag(self, x, y, steps=20, step=(4, 2), hover=True, follows=False):
        """Presses at (x, y) and moves a step at a time until the window moves or the steps run out, then
        releases.

        follows=True where the window must follow: the drag then goes on for up to FOLLOW_STEPS steps, each
        given up to FOLLOW_WAIT seconds for the window to come along, as a person drags on until the window
        follows. The app starts the move once it has seen a motion past the drag threshold, and the window
        manager moves the window only with the motions after that: on a busy machine the app sees the
        first motions late, and unpaced, every step of a short drag can be sent before the move begins.

        hover=False for spots the page cannot see (the window buttons). Returns the window's
        position before and after.
        """
        if hover:
            self.hover(x, y)
        else:
            self.move(x, y)
        before = self.app.position()
        moved = (lambda: self.app.position() != before)
        self.input.down(1)
        try:
            for _ in range(self.FOLLOW_STEPS if follows else steps):
                self.input.by(*step)
                if poll_until(moved, self.FOLLOW_WAIT, "", quiet=True) if follows else moved():
                    break
        finally:
            self.input.up(1)
        return before, self.app.position()

    FOLLOW_STEPS = 80  # with the default step, 320 px right and 160 down from the band: still on the desktop
    FOLLOW_WAIT = 0.1

    def settle(self, since):
        """Clicks the probe; returns this page's reports since `since` up to that click.

        The page sends its reports one after another, so nothing it saw earlier is still on the way.
        """
        self.hover(self.PROBE[0] * self.zoom, self.PROBE[1] * self.zoom)
        self.click()
        probe = self.server.wait(type="mousedown", target="probe", id=self.id, since=since, timeout=10)
        self.server.wait(type="click", target="probe", id=self.id, since=since, timeout=10)
        return [r for r in self.server.matching(since=since, id=self.id) if r["seq"] < probe["seq"]]

    @staticmethod
    def presses(reports):
        """(type, target) of the button events among `reports`."""
        kinds = ("mousedown", "mouseup", "click", "dblclick")
        return [(r["type"], r["target"]) for r in reports if r["type"] in kinds]

    def lights(self, band=(0xC8, 0xD8, 0xE8)):
        """Boxes (left, top, width, height) of what is drawn over the page's band left of x 100, in content
        pixels (read at the desktop's scale: device pixels are halves of them at scale 2).

        Waits for the page to have painted its band first (its colour right of the buttons).
        """
        ox, oy = self.app.content_origin()
        scale = getattr(self.app.desktop, "scale", 1)

        def painted():
            rows = grab(self.app.env, ox, oy, 100, 46, scale)
            return None if differs(rows[23 * scale][95 * scale], band) else rows
        rows = poll_until(painted, 10, "the page's band to be painted")
        boxes = []
        for left, right in runs(rows[23 * scale], band):
            column = [row[(left + right) // 2] for row in rows]
            top, bottom = next((a, b) for a, b in runs(column, band) if a <= 23 * scale <= b)
            boxes.append(tuple(v / scale for v in (left, top, right - left + 1, bottom - top + 1)))
        return boxes

    def close_button_focused(self):
        """Whether the close button shows the keyboard focus: the accent-blue ring around it (the band and the
        buttons are greys), read left of the minimize button's own ring."""
        ox, oy = self.app.content_origin()
        return any(b - r > 50 for row in grab(self.app.env, ox + 10, oy + 7, 24, 32) for r, _, b in row)

    def popups(self):
        """Visible override-redirect windows of the app on X11: menus, popovers, tooltips; on Wayland the
        anchor rectangles of its open popups."""
        if self.app.desktop.kind != "x11":
            return self.app.popups()
        out = self.run("xdotool", "search", "--onlyvisible", "--class", "^velmora$", check=False).stdout
        return [int(w) for w in out.split() if window_info(w, self.app.env)["override"] == "yes"]


def start_on_pages(launch, env, server, page="tb/", driver=PageDriver):
    """The app on the tb/ pages (title bar, auth card, fields) or another `page` of their kind, focused;
    returns its `driver`."""
    app = launch(env, origin=server.origin + page)
    load = app.wait_load()
    app.window()
    app.focus()
    return driver(app, load)


SENTINEL = "https://localhost/sentinel"  # what the nav pages' sentinel button opens in a new window


class NavPage:
    """Real clicks on one of the nav/ pages, found by the centres its load report gives."""

    def __init__(self, app, load):
        self.app = app
        self.server = app.server
        self.load = load

    @property
    def id(self):
        return self.load["id"]

    def run(self, *argv, check=True):
        return self.app.launcher.desktop.run([str(a) for a in argv], env=self.app.env, check=check)

    def click(self, element):
        """Moves the pointer onto `element` and presses the left button there, as a user would."""
        x, y = self.load["centres"][element]
        self.app.desktop.input.to(*self.app.at(x, y))
        self.app.desktop.input.click()

    def clicked(self, element, since):
        """Clicks `element`; returns the page's click report, which shows the page saw it."""
        self.click(element)
        return self.server.wait(type="click", target=element, id=self.id, since=since, timeout=10)

    def wait(self, timeout=15, since=0, **fields):
        return self.server.wait(id=self.id, since=since, timeout=timeout, **fields)

    def with_file_chooser(self, element, look):
        """Opens the file chooser of the page's file input `element`, calls `look(chooser)` with its
        window, and cancels it (the page is told so) whatever `look` found; returns what it returned."""
        mark = self.server.mark()
        self.clicked(element, mark)
        chooser = wait_dialog(self.app)
        try:
            return look(chooser)
        finally:
            keys_to(self.app, chooser, "Escape")
            self.wait(type=element, event="cancel", since=mark)
            poll_until(lambda: dialogs(self.app) == [], 10, "the file chooser to go")


def start_on_nav_page(launch, env, server, page="nav/"):
    """The app on a nav/ page (nav/app, nav/panels/app, ...), focused; returns its NavPage."""
    app = launch(env, origin=server.origin + page)
    # The page's frames report loads too.
    load = server.wait(type="load", inFrame=False, since=app.since, timeout=30)
    app.window()
    app.focus()
    return NavPage(app, load)


def reload(app):
    app.focus()
    app.desktop.input.keys("ctrl+shift+r")
