"""Downloads: into the Downloads folder under a name nothing there has, then recently used and shown."""

import os
import pathlib
import time
import urllib.parse
import xml.etree.ElementTree as ET

import pytest

from harness import SENTINEL, WWW_DIR, DefaultApps, FileManager, dialogs, poll_until, start_on_nav_page

# What the demo server's /bytes/ addresses serve.
BYTES = bytes((i * 7 + 3) & 0xFF for i in range(1024))

# Element of nav/app, and the content that must arrive.
WAYS = {
    "download attribute": ("dl-attr", pathlib.Path(WWW_DIR, "nav", "report.txt").read_bytes()),
    "undisplayable": ("dl-bytes", BYTES),
}


def recently_used(env):
    """The URIs in the desktop's recently-used list of this HOME."""
    path = os.path.join(env["XDG_DATA_HOME"], "recently-used.xbel")
    try:
        root = ET.parse(path).getroot()
    except (FileNotFoundError, ET.ParseError):  # not written yet, or being written
        return []
    return [b.get("href") for b in root.iter("bookmark")]


def local_path(argument):
    parsed = urllib.parse.urlparse(argument)
    return urllib.parse.unquote(parsed.path) if parsed.scheme == "file" else argument


@pytest.mark.desktops("x11", "wayland")
@pytest.mark.parametrize("way", WAYS)
@pytest.mark.parametrize("folders, names", [
    ((), ["report.pdf", "report 2.pdf"]),
    (("report.pdf",), ["report 2.pdf"]),
], ids=["twice", "folder has the name"])
def test_download_is_kept_and_shown(nav_launch, home, nav_server, file_manager, default_apps, way, folders, names):
    downloads = pathlib.Path(home["HOME"], "Downloads")
    for folder in folders:
        (downloads / folder).mkdir()
    page = start_on_nav_page(nav_launch, home, nav_server)
    element, content = WAYS[way]
    mark = page.server.mark()
    for n, name in enumerate(names, 1):
        page.click(element)
        path = downloads / name
        call = file_manager.wait_calls(n)[-1]
        assert (call["method"], call["uris"]) == ("ShowItems", [path.as_uri()])
        assert path.read_bytes() == content
        poll_until(lambda: path.as_uri() in recently_used(home), 10, f"{path.as_uri()} in recently-used.xbel")
    assert sorted(os.listdir(downloads)) == sorted([*folders, *names])
    assert all(not any((downloads / f).iterdir()) for f in folders), "a download went into the folder"
    # The page is still there, and with a file manager answering no folder was opened instead.
    page.click("sentinel")
    assert default_apps.wait_opened(1) == [("browser", SENTINEL)]
    assert default_apps.opened() == [("browser", SENTINEL)]
    assert page.server.matching(type="pagehide", since=mark) == []


def test_without_file_manager_the_folder_opens(nav_launch, home, nav_server, default_apps, desktop):
    assert not desktop.name_has_owner(FileManager.NAME), "something owns the file manager's name"
    downloads = pathlib.Path(home["HOME"], "Downloads")
    page = start_on_nav_page(nav_launch, home, nav_server)
    page.click("dl-bytes")
    [(handler, argument)] = default_apps.wait_opened(1)
    assert (handler, local_path(argument)) == ("folders", str(downloads))
    assert (downloads / "report.pdf").read_bytes() == BYTES


def seeded_bytes(seed):
    """What /bytes/...?seed=N serves."""
    return bytes((i * 7 + 3 + seed) & 0xFF for i in range(1024))


def shown_paths(file_manager, count):
    """The local paths of the first `count` ShowItems calls, once there are that many."""
    calls = file_manager.wait_calls(count)
    assert [c["method"] for c in calls] == ["ShowItems"] * count
    return [local_path(uri) for c in calls for uri in c["uris"]]


def leave_nothing(downloads):
    return {}


def leave_link_and_partial_file(downloads):
    """A dangling link where the first name would go; an interrupted download's partial file for the second."""
    downloads.mkdir(parents=True, exist_ok=True)
    (downloads / "report.txt").symlink_to(downloads / "nowhere")
    (downloads / "report 2.txt.wkdownload").write_bytes(b"left by an interrupted download")
    return {"report.txt": "link", "report 2.txt.wkdownload": b"left by an interrupted download"}


def what_is_there(downloads, names):
    return {n: "link" if (downloads / n).is_symlink() else (downloads / n).read_bytes() for n in names}


@pytest.mark.parametrize("leave, names", [
    (leave_nothing, ["report.txt", "report 2.txt", "report 3.txt"]),
    (leave_link_and_partial_file, ["report 3.txt", "report 4.txt", "report 5.txt"]),
], ids=["empty folder", "names taken"])
def test_downloads_started_together_keep_their_files(nav_launch, home, nav_server, file_manager, leave, names):
    downloads = pathlib.Path(home["HOME"], "Downloads")
    left = leave(downloads)
    page = start_on_nav_page(nav_launch, home, nav_server, page="nav/downloads/")
    page.click("dl-three")  # three frames, each downloading /bytes/report.txt with its own seed
    # Finished together, they are one file manager window selecting the three.
    shown = shown_paths(file_manager, 1)
    assert len(shown) == 3, shown
    assert sorted(os.listdir(downloads)) == sorted([*left, *names])
    assert sorted(shown) == sorted(str(downloads / n) for n in names)
    assert all(os.path.isfile(p) for p in shown), "shown a file that is not there"
    contents = [(downloads / n).read_bytes() for n in names]
    assert sorted(contents) == sorted(seeded_bytes(seed) for seed in (1, 2, 3)), "a download lost its bytes"
    assert what_is_there(downloads, left) == left, "a download touched what was there"


def test_too_long_a_name_is_shortened_keeping_the_extension(nav_launch, home, nav_server, file_manager):
    downloads = pathlib.Path(home["HOME"], "Downloads")
    page = start_on_nav_page(nav_launch, home, nav_server, page="nav/downloads/")
    page.click("dl-long")  # suggests "é" * 150 + ".txt": 304 bytes
    [shown] = shown_paths(file_manager, 1)
    [name] = os.listdir(downloads)
    assert shown == str(downloads / name)
    assert (downloads / name).read_bytes() == seeded_bytes(4)
    base, extension = os.path.splitext(name)
    assert extension == ".txt"
    assert base and base == "é" * len(base), f"not whole characters of the suggested base: {name!r}"
    # Room is left for the engine's partial file beside it ("….wkdownload", and "~" when moved aside).
    assert len(name.encode()) + len(".wkdownload~") <= os.pathconf(downloads, "PC_NAME_MAX")


def test_failed_download_leaves_nothing_and_shows_nothing(nav_launch, home, nav_server, file_manager):
    downloads = pathlib.Path(home["HOME"], "Downloads")
    page = start_on_nav_page(nav_launch, home, nav_server, page="nav/downloads/")
    page.click("dl-fail")  # half the announced bytes, then the connection drops a second later
    poll_until(lambda: (downloads / "broken.bin").exists(), 10, "the broken download's file to be reserved")
    poll_until(lambda: not os.listdir(downloads), 10, "the failed download's files to go")
    # A later download is the first thing shown.
    page.click("dl-long")
    [shown] = shown_paths(file_manager, 1)
    assert os.listdir(downloads) == [os.path.basename(shown)]


def test_downloads_folder_that_takes_no_file(nav_launch, home, nav_server, file_manager, default_apps):
    downloads = pathlib.Path(home["HOME"], "Downloads")
    if downloads.is_dir():
        downloads.rmdir()
    downloads.write_bytes(b"a file where the folder should be")
    page = start_on_nav_page(nav_launch, home, nav_server, page="nav/downloads/")
    page.click("dl-long")
    page.click("dl-three")
    # The downloads are refused and the window goes on.
    page.click("sentinel")
    assert default_apps.wait_opened(1) == [("browser", SENTINEL)]
    # Nothing comes of them: no reveal and no file within a second (the /bytes/ answers come at once).
    time.sleep(1)
    assert page.app.alive()
    assert file_manager.calls == []
    assert downloads.read_bytes() == b"a file where the folder should be"


def test_attachment_the_engine_could_show_is_saved_and_the_page_stays(nav_launch, home, nav_server, file_manager,
                                                                       default_apps):
    downloads = pathlib.Path(home["HOME"], "Downloads")
    page = start_on_nav_page(nav_launch, home, nav_server, page="nav/downloads/")
    mark = page.server.mark()
    page.click("dl-disposition")  # text/plain with Content-Disposition: attachment
    [shown] = shown_paths(file_manager, 1)
    assert shown == str(downloads / "report.txt")
    assert (downloads / "report.txt").read_bytes() == pathlib.Path(WWW_DIR, "nav", "report.txt").read_bytes()
    page.click("sentinel")
    assert default_apps.wait_opened(1) == [("browser", SENTINEL)]
    assert page.server.matching(type="pagehide", since=mark) == [], "the text replaced the page"


def next_free(downloads, name):
    """The name a download of `name` gets in `downloads` now."""
    base, extension = os.path.splitext(name)
    candidates = [name] + [f"{base} {n}{extension}" for n in range(2, 100)]
    return next(c for c in candidates if not (downloads / c).exists())


@pytest.fixture(scope="class")
def attach(class_nav_launch, desktop, nav_server):
    """The shared app on nav/attach, signed in (a session cookie), and its fake browser."""
    env = desktop.new_home("attach")
    apps = DefaultApps(env)
    return start_on_nav_page(class_nav_launch, env, nav_server, page="nav/attach/"), apps


@pytest.mark.desktops("x11", "wayland")
class TestNewWindowOfTheOrigin:
    """A new window (a link with a target, window.open) for an own address is asked for by the shell, with the
    page's session; an attachment is saved as every download is, anything else goes to the browser. No window
    shows, and another site's address is never asked for."""

    @staticmethod
    def requests(server, tag, since):
        return [r for r in server.matching(type="request", since=since) if r["tag"] == tag]

    @staticmethod
    def sentinel(page, apps, before):
        """Everything the browser was sent since `before`, once the sentinel's address has followed it: then
        the page still answers, and the shell has taken the case's click."""
        page.click("sentinel")
        def after():
            seen = apps.opened()
            return seen[before:] if seen[-1:] == [("browser", SENTINEL)] else None
        return poll_until(after, 15, "the sentinel in the browser's log")

    @pytest.mark.parametrize("element", ["blank-file", "open-file", "later-file"])
    def test_own_attachment_is_saved_with_the_session(self, attach, nav_server, file_manager, element):
        page, apps = attach
        downloads = pathlib.Path(page.app.env["HOME"], "Downloads")
        name = next_free(downloads, "report.txt")
        before = len(apps.opened())
        mark = nav_server.mark()
        page.clicked(element, mark)
        [call] = file_manager.wait_calls(1)
        assert (call["method"], call["uris"]) == ("ShowItems", [(downloads / name).as_uri()])
        assert (downloads / name).read_bytes() == pathlib.Path(WWW_DIR, "nav", "report.txt").read_bytes()
        [asked] = self.requests(nav_server, element, mark)
        assert "velmora-session=ann" in asked["cookie"], asked
        assert self.sentinel(page, apps, before) == [("browser", SENTINEL)], "the file went to the browser"
        self.stayed(page, mark)

    @pytest.mark.parametrize("element, opened, asked", [
        ("blank-page", "{origin}/e2e/nav/other?needs-cookie=velmora-session&recorded=blank-page", 1),
        ("open-page", "{origin}/e2e/nav/other?recorded=open-page", 1),
        ("blank-foreign", "{foreign}/e2e/nav/report.txt?download=1&recorded=blank-foreign", 0),
        ("open-foreign", "{foreign}/e2e/nav/report.txt?download=1&recorded=open-foreign", 0),
    ])
    def test_anything_else_goes_to_the_browser(self, attach, nav_server, file_manager, element, opened,
                                               asked):
        page, apps = attach
        before = len(apps.opened())
        mark = nav_server.mark()
        page.clicked(element, mark)
        address = opened.format(origin=nav_server.base, foreign=nav_server.foreign)
        # An own page goes once the shell has seen its response.
        assert apps.wait_opened(before + 1)[before:] == [("browser", address)]
        assert self.sentinel(page, apps, before) == [("browser", address), ("browser", SENTINEL)]
        if not asked:
            time.sleep(1)  # a request the shell made would have been reported by now: none must be
        requests = self.requests(nav_server, element, mark)
        assert len(requests) == asked, requests
        assert file_manager.calls == []
        self.stayed(page, mark)

    def test_own_address_moved_to_another_site_goes_there_unasked(self, attach, nav_server, file_manager):
        page, apps = attach
        before = len(apps.opened())
        mark = nav_server.mark()
        page.clicked("blank-moved", mark)
        moved = f"{nav_server.foreign}/e2e/nav/landing?from=moved&recorded=moved-foreign"
        assert apps.wait_opened(before + 1)[before:] == [("browser", moved)]
        assert self.sentinel(page, apps, before) == [("browser", moved), ("browser", SENTINEL)]
        assert len(self.requests(nav_server, "blank-moved", mark)) == 1
        time.sleep(1)  # a request for where it moved would have been reported by now: none must be
        assert self.requests(nav_server, "moved-foreign", mark) == []
        self.stayed(page, mark)

    @staticmethod
    def stayed(page, mark):
        left = [r for r in page.server.matching(since=mark) if r["type"] in ("load", "pagehide")]
        assert left == [], "the window left its page, or something loaded"
        assert dialogs(page.app) == [], "a new window appeared"


def slow_bytes(seed=0):
    """What /bytes/...?slow=S serves: 16 KiB of the /bytes/ pattern."""
    return bytes((i * 7 + 3 + seed) & 0xFF for i in range(16 * 1024))


def progress(a11y, app, name):
    """What the download row of `name` says has arrived ("3.1 kB of 16.4 kB"), or None while there is no row."""
    labels = [n["name"] for top in a11y.tree(app) for n in a11y.find(app, role="label", within=top)]
    texts = [t for t in labels if t.endswith("of 16.4\u00a0kB")]
    return texts[0] if texts and name in labels else None


@pytest.mark.desktops("x11", "wayland")
def test_slow_download_shows_its_progress_and_cancels(nav_launch, home, nav_server, file_manager, a11y):
    downloads = pathlib.Path(home["HOME"], "Downloads")
    downloads.mkdir(parents=True, exist_ok=True)
    (downloads / "kept.txt").write_bytes(b"someone's file")
    page = start_on_nav_page(nav_launch, a11y.env(home), nav_server, page="nav/downloads/")
    app = page.app
    page.click("dl-slow")  # 16 KiB over a minute
    first = poll_until(lambda: progress(a11y, app, "slow.bin"), 20, "the download's row with its progress")
    # It moves on as more arrives.
    poll_until(lambda: progress(a11y, app, "slow.bin") not in (None, first), 20, f"progress past {first!r}")
    a11y.press(app, "push button", "Cancel Download")
    poll_until(lambda: not a11y.find(app, role="label", name="slow.bin"), 10, "the row to go")
    # No file is left of it, and nothing else is touched.
    poll_until(lambda: sorted(os.listdir(downloads)) == ["kept.txt"], 10, "only kept.txt in Downloads")
    assert (downloads / "kept.txt").read_bytes() == b"someone's file"
    # A later download is the first thing shown: the cancelled one never was.
    page.click("dl-long")
    [shown] = shown_paths(file_manager, 1)
    assert sorted(os.listdir(downloads)) == sorted(["kept.txt", os.path.basename(shown)])


@pytest.mark.desktops("x11", "wayland")
def test_slow_download_shows_its_progress_until_it_ends(nav_launch, home, nav_server, file_manager, a11y):
    downloads = pathlib.Path(home["HOME"], "Downloads")
    page = start_on_nav_page(nav_launch, a11y.env(home), nav_server, page="nav/downloads/")
    app = page.app
    page.click("dl-steady")  # 16 KiB over three seconds
    poll_until(lambda: progress(a11y, app, "steady.bin"), 20, "the download's row with its progress")
    [shown] = shown_paths(file_manager, 1)
    assert shown == str(downloads / "steady.bin")
    assert (downloads / "steady.bin").read_bytes() == slow_bytes()
    poll_until(lambda: not a11y.find(app, role="label", name="steady.bin"), 10, "the row to go")
