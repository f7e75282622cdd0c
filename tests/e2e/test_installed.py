"""The application as installed: what `cmake --install` or the Debian package lays down, started from
there, and started by the desktop over the session bus; and the metadata that describes it.

VELMORA_INSTALLED_ROOT names a root the package was unpacked into; without it, the build tree is
installed into a scratch root (DESTDIR) for this module.
"""

import configparser
import fnmatch
import os
import re
import select
import shutil
import signal
import subprocess
import xml.etree.ElementTree as ET

import pytest

from harness import (APP_ID, IDENTITY, REPO_DIR, build_dir, poll_until, require_binary, set_origin_setting, stop_process,
                     wait_equal)

DATA_DIR = os.path.join(REPO_DIR, "data")
METAINFO = os.path.join(DATA_DIR, f"{APP_ID}.metainfo.xml")
SCREENSHOT = os.path.join(DATA_DIR, "screenshots", "main.png")

# What an install lays down under its prefix, as patterns (the package's libdir has the multiarch
# triplet, and its man page is compressed).
INSTALLED = [
    "bin/velmora",
    "lib/*velmora/web-extensions/libvelmora-webext.so",
    f"share/applications/{APP_ID}.desktop",
    f"share/dbus-1/services/{APP_ID}.service",
    f"share/glib-2.0/schemas/{APP_ID}.gschema.xml",
    f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    f"share/icons/hicolor/symbolic/apps/{APP_ID}-symbolic.svg",
    "share/man/man1/velmora.1*",
    f"share/metainfo/{APP_ID}.metainfo.xml",
]


def files_under(root):
    return sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)


class Installed:
    """An install below `root` (a DESTDIR or an unpacked package): its prefix, files and binary."""

    def __init__(self, root):
        self.root = root
        binaries = [p for p in files_under(root) if fnmatch.fnmatch(p, "*bin/velmora")]
        assert len(binaries) == 1, f"one bin/velmora under {root}: {binaries}"
        self.binary = os.path.join(root, binaries[0])
        self.prefix = os.path.dirname(os.path.dirname(self.binary))
        self.shipped = files_under(self.prefix)
        self.schemas = os.path.join(self.prefix, "share", "glib-2.0", "schemas")

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def outside(self, absolute):
        """Where an absolute path that the installed files name lies in this root."""
        return os.path.join(self.root, absolute.lstrip("/"))


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    root = os.environ.get("VELMORA_INSTALLED_ROOT")
    if not root:
        root = str(tmp_path_factory.mktemp("destdir"))
        done = subprocess.run(["cmake", "--install", build_dir()], env=dict(os.environ, DESTDIR=root),
                              capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stdout + done.stderr
    found = Installed(root)
    # What the distribution's trigger does once the package's files are in place.
    subprocess.run(["glib-compile-schemas", "--strict", found.schemas], check=True, timeout=30)
    return found


def test_the_installed_binary_speaks_the_desktops_language(installed):
    """Away from the build tree, the binary reads the translations installed beside it."""
    assert installed.path("share/locale/de/LC_MESSAGES/velmora.mo") in [installed.path(f) for f in installed.shipped]
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LANG", "LC_"))}
    env["LANG"] = "C.UTF-8"
    for language, text in (("de", "Die Version zeigen und beenden"), ("", "Show the version and quit")):
        env["LANGUAGE"] = language
        done = subprocess.run([installed.binary, "--help"], env=env, capture_output=True, text=True, timeout=20)
        assert done.returncode == 0, done.stderr
        assert text in done.stdout, done.stdout


def test_an_install_lays_down_the_desktop_files_and_no_compiled_schema(installed):
    missing = [p for p in INSTALLED if not fnmatch.filter(installed.shipped, p)]
    assert missing == [], f"not installed: {missing}; installed: {installed.shipped}"
    assert [p for p in installed.shipped if p.endswith("gschemas.compiled")] == []


def test_an_install_without_destdir_compiles_the_schema(tmp_path):
    env = {k: v for k, v in os.environ.items() if k != "DESTDIR"}
    done = subprocess.run(["cmake", "--install", build_dir(), "--prefix", str(tmp_path)], env=env,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    schemas = tmp_path / "share" / "glib-2.0" / "schemas"
    keys = subprocess.run(["gsettings", "--schemadir", str(schemas), "list-keys", APP_ID], capture_output=True,
                          text=True, timeout=20)
    assert sorted(keys.stdout.split()) == ["inspectable", "notification-permissions", "origin"], keys.stderr


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None, strict=True)
    entry.optionxform = str
    entry.read(path)
    return entry


def test_the_installed_desktop_file_metainfo_and_schema_speak_german(installed):
    """What the desktop's launcher, the software centre and a settings editor show, in German."""
    desktop = desktop_entry(installed.path(f"share/applications/{APP_ID}.desktop"))["Desktop Entry"]
    assert (desktop["GenericName[de]"], desktop["Comment[de]"]) == (
        "Notizen", "Ihre Velmora-Notizen in einem eigenen Fenster")
    component = ET.parse(installed.path(f"share/metainfo/{APP_ID}.metainfo.xml")).getroot()
    lang = "{http://www.w3.org/XML/1998/namespace}lang"
    german = [e for e in component.iter() if e.get(lang) == "de"]
    assert {e.tag for e in german} >= {"name", "summary", "p", "caption"}, [e.tag for e in german]
    # The schema's texts: looked up in the domain whose catalogue is installed, which translates them.
    schema = ET.parse(installed.path(f"share/glib-2.0/schemas/{APP_ID}.gschema.xml")).getroot()
    assert schema.get("gettext-domain") == "velmora"
    catalogue = subprocess.run(["msgunfmt", installed.path("share/locale/de/LC_MESSAGES/velmora.mo")],
                               capture_output=True, text=True, timeout=20, check=True).stdout
    for summary in schema.iter("summary"):
        assert f'msgid "{summary.text}"' in catalogue, summary.text


def test_the_desktop_file_the_service_file_and_the_metainfo_name_the_same_application(installed):
    desktop = desktop_entry(installed.path(f"share/applications/{APP_ID}.desktop"))["Desktop Entry"]
    service = desktop_entry(installed.path(f"share/dbus-1/services/{APP_ID}.service"))["D-BUS Service"]
    component = ET.parse(installed.path(f"share/metainfo/{APP_ID}.metainfo.xml")).getroot()
    assert desktop["DBusActivatable"] == "true"
    assert service["Name"] == APP_ID
    assert component.findtext("id") == APP_ID
    assert component.findtext("launchable[@type='desktop-id']") == f"{APP_ID}.desktop"
    assert component.findtext("provides/binary") == os.path.basename(desktop["Exec"].split()[0])
    # The bus starts the binary installed beside the service file, as a GApplication service.
    exec_line = service["Exec"].split()
    assert installed.outside(exec_line[0]) == installed.binary
    assert exec_line[1:] == ["--gapplication-service"]


def newest_release():
    return ET.parse(METAINFO).getroot().find("releases/release").get("version")


def debian_version():
    with open(os.path.join(REPO_DIR, "debian", "changelog")) as f:
        return re.match(r"velmora \(([^)]+)\)", f.readline()).group(1)


def man_page_version():
    with open(os.path.join(DATA_DIR, "velmora.1")) as f:
        return re.match(r'\.TH VELMORA 1 \S+ "Velmora desktop ([^"]+)"', f.readline()).group(1)


def test_the_metainfo_the_package_and_the_man_page_carry_the_projects_version():
    assert (newest_release(), debian_version(), man_page_version()) == (IDENTITY["version"],) * 3


def test_the_man_page_describes_every_option():
    """Each option of `velmora --help-all` has an entry under OPTIONS, and the page names no other."""
    listed = subprocess.run([require_binary("velmora"), "--help-all"], capture_output=True, text=True,
                            timeout=20).stdout
    options = set(re.findall(r"^\s+(?:-\w, )?(--[\w-]+)", listed, re.M))
    options |= set(re.findall(r"^\s+(-\w), --", listed, re.M))
    page = open(os.path.join(DATA_DIR, "velmora.1")).read()
    section = page.split(".SH OPTIONS\n")[1].split("\n.SH ")[0]
    entries = re.findall(r"^\.TP\n(.*)$", section, re.M)
    described = set(re.findall(r"\\?-\\-[\w\\-]+|\\-\w\b", " ".join(entries)))
    described = {d.replace("\\", "") for d in described}
    assert options and described == options


def assert_no_other_schema(desktop, env):
    """A schema of the same id elsewhere on the search path would hide whether the installed one is read."""
    listed = desktop.run(["gsettings", "list-schemas"], env=env).stdout.split()
    assert APP_ID not in listed, f"{APP_ID} is already on the default schema path: the check would prove nothing"


def bridge_answers(server, load):
    """The start page's first bridge call, which only the web process extension can carry."""
    r = server.wait(type="call", name="bioHas", id=load["id"], timeout=20)
    return r["ok"], r.get("value") if r["ok"] else r.get("error")


def test_the_installed_binary_finds_its_extension_and_schema(launch, home, desktop, server, installed):
    """Started from the install, with the origin from the installed schema's setting and no --origin."""
    assert "VELMORA_WEBEXT_DIR" not in home
    assert_no_other_schema(desktop, home)
    set_origin_setting(desktop, home, server.origin, installed.schemas)
    app = launch(home, origin=False, binary=installed.binary)
    load = app.wait_load()
    assert load["href"] == server.origin + "app"
    assert bridge_answers(server, load) == (True, False)


class ActivationBus:
    """A session bus that starts services from `services`, as a desktop's does, in the environment `env`."""

    def __init__(self, root, env, services):
        conf = os.path.join(root, "activation-bus.conf")
        with open(conf, "w") as f:
            f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>{os.path.join(REPO_DIR, "tests", "e2e", "session-bus.conf")}</include>
  <servicedir>{services}</servicedir>
</busconfig>
""")
        self.log_path = os.path.join(root, "activation-bus.log")
        log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(["dbus-daemon", f"--config-file={conf}", "--nofork", "--nopidfile",
                                      "--print-address=1"], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=log, start_new_session=True)
        log.close()
        ready, _, _ = select.select([self.proc.stdout], [], [], 20)
        self.address = self.proc.stdout.readline().decode().strip() if ready else ""
        if not self.address:
            stop_process(self.proc)
            raise AssertionError(f"dbus-daemon gave no address: {self.log()}")
        self.env = dict(env, DBUS_SESSION_BUS_ADDRESS=self.address)

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()[-4000:]

    def owner_pid(self, name=APP_ID):
        done = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                               "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                               name], env=self.env, capture_output=True, text=True, timeout=10)
        m = re.fullmatch(r"\(uint32 (\d+),\)", done.stdout.strip())
        return int(m.group(1)) if m else None

    def stop(self):
        stop_process(self.proc)


def visible_windows(env):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Velmora$"], env=env,
                         capture_output=True, text=True, timeout=10).stdout
    return [int(w) for w in out.split()]


@pytest.fixture
def activation(desktop, home, installed):
    """The installed service file, pointed at this root's binary, on a bus of its own."""
    services = os.path.join(home["VELMORA_TEST_DIR"], "services")
    os.makedirs(services)
    source = installed.path(f"share/dbus-1/services/{APP_ID}.service")
    text = open(source).read()
    exe = re.search(r"^Exec=(\S+)", text, re.M).group(1)
    with open(os.path.join(services, f"{APP_ID}.service"), "w") as f:
        f.write(text.replace(f"Exec={exe}", f"Exec={installed.outside(exe)}"))
    # A launcher reads only desktop files whose program is on PATH, as an installed one is.
    env = dict(home, PATH=os.path.dirname(installed.binary) + os.pathsep + home["PATH"])
    bus = ActivationBus(home["VELMORA_TEST_DIR"], env, services)
    yield bus
    pid = bus.owner_pid()
    if pid:
        os.kill(pid, signal.SIGTERM)
        poll_until(lambda: bus.owner_pid() is None, 10, "the activated velmora to leave the bus")
    bus.stop()


def test_the_desktop_starts_and_raises_it_over_the_bus(activation, desktop, home, server, installed):
    """Launched by its desktop file's id, as a desktop's launcher does: the bus starts the service and asks
    it to activate; a second launch raises the hidden window of the same process."""
    set_origin_setting(desktop, home, server.origin, installed.schemas)
    # The launcher finds the desktop file by its id on the data path, where the install put it.
    launcher_env = dict(activation.env, XDG_DATA_DIRS=installed.path("share") + os.pathsep + "/usr/share")

    def launch_desktop_file():
        done = desktop.run(["gtk4-launch", APP_ID], env=launcher_env, check=False)
        assert done.returncode == 0, done.stderr + activation.log()
    mark = server.mark()
    launch_desktop_file()
    load = server.wait(type="load", since=mark, timeout=30)
    assert load["href"] == server.origin + "app"
    pid = activation.owner_pid()
    assert os.readlink(f"/proc/{pid}/exe") == os.path.realpath(installed.binary)
    # Started by the bus from the service file, not by the launcher from Exec=.
    assert open(f"/proc/{pid}/cmdline").read().split("\0")[1:] == ["--gapplication-service", ""]
    [wid] = poll_until(lambda: visible_windows(home), 30, "the activated window")

    desktop.run(["wmctrl", "-i", "-c", f"{wid:#x}"], env=home)
    wait_equal(lambda: visible_windows(home), [], 10, "the window hidden on close")
    launch_desktop_file()
    wait_equal(lambda: visible_windows(home), [wid], 10, "the same window shown again")
    assert activation.owner_pid() == pid
    assert server.matching(type="load", since=mark) == [load], "the page was loaded again"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG"
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def test_the_screenshot_is_taken_from_the_real_window(launch, home, server):
    """Refreshes the metainfo's screenshot in the tree from the window on the demo notes page."""
    image = ET.parse(METAINFO).getroot().find("screenshots/screenshot[@type='default']/image")
    size = int(image.get("width")), int(image.get("height"))
    app = launch(home, origin=server.base + "/")
    app.window()
    wait_equal(app.content_geometry, size, 10, "the window's content size")
    app.focus()
    x, y = app.content_origin()
    # The pointer away from the window, so that nothing shows hovered.
    corner = next((cx, cy) for cx, cy in [(0, 0), (1599, 999), (1599, 0), (0, 999)]
                  if not (x <= cx < x + size[0] and y <= cy < y + size[1]))
    app.xdo("xdotool", "mousemove", *corner)
    os.makedirs(os.path.dirname(SCREENSHOT), exist_ok=True)
    partial = SCREENSHOT + ".part"

    def shot():
        subprocess.run(["import", "-window", "root", "-crop", f"{size[0]}x{size[1]}+{x}+{y}", "+repage", "-strip",
                        "-define", "png:exclude-chunks=date,time", f"png:{partial}"], env=app.env, check=True,
                       timeout=20)
        with open(partial, "rb") as f:
            return f.read()
    # Settled once two shots a moment apart are the same and show more than the background.
    previous = [None]

    def settled():
        now = shot()
        same, previous[0] = now == previous[0], now
        return same
    poll_until(settled, 30, "the window to stop changing", interval=0.5)
    colours = subprocess.run(["identify", "-format", "%k", partial], capture_output=True, text=True,
                             timeout=20).stdout
    assert int(colours) > 100, f"a nearly blank window: {colours} colours"
    shutil.move(partial, SCREENSHOT)
    assert png_size(SCREENSHOT) == size
