"""A vault desktop for the end-to-end tests: a real gnome-keyring on the shared session bus, a
private system bus with a fake fprintd, and a driver for the bridge/ pages.

The app finds the secret service on its session bus and fprintd on the bus that
DBUS_SYSTEM_BUS_ADDRESS names; both are what these fixtures provide.
"""

import base64
import dataclasses
import json
import os
import signal
import subprocess
import threading
import time

import pytest

import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

import harness  # noqa: E402

UNLOCK_SERVICE = "app.velmora.unlock"
SECRETS_NAME = "org.freedesktop.secrets"
FPRINT_NAME = "net.reactivated.Fprint"
FPRINT_FAKE = os.path.join(harness.REPO_DIR, "tests", "integration", "fprintd_fake.py")
SYSTEM_BUS_CONF = os.path.join(harness.REPO_DIR, "tests", "integration", "private-system-bus.conf")
DBUS_CALL_TIMEOUT_MS = 10000


def connect(address):
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def call(conn, dest, path, iface, method, args=None, reply=None):
    # Never auto-started: a missing service must show up as a missing service,
    # not as whatever the bus would activate instead.
    result = conn.call_sync(dest, path, iface, method, args, GLib.VariantType(reply) if reply else None,
                            Gio.DBusCallFlags.NO_AUTO_START, DBUS_CALL_TIMEOUT_MS, None)
    return result.unpack() if result is not None else None


def name_owner_pid(conn, name):
    try:
        return call(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), "(u)")[0]
    except GLib.Error:
        return None


def name_owner(conn, name):
    return call(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "GetNameOwner", GLib.Variant("(s)", (name,)), "(s)")[0]


def has_owner(conn, name):
    return call(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]


def start_logged(argv, env, log_path, **kw):
    log = open(log_path, "wb")
    try:
        return subprocess.Popen(argv, env=env, stdout=kw.pop("stdout", log), stderr=log,
                                stdin=kw.pop("stdin", subprocess.DEVNULL), start_new_session=True, **kw)
    finally:
        log.close()


def wait_for_service(bus, name, proc, log_path, what):
    """Waits for `proc` to own `name` on `bus`; raises, with its log, if it does not or it exits."""
    done = subprocess.run(["gdbus", "wait", "--address", bus.address, "--timeout", "30", name],
                          capture_output=True, text=True, timeout=40)
    if done.returncode != 0 or proc.poll() is not None:
        raise RuntimeError(f"{what} did not appear (exit {proc.poll()}): {done.stderr}{read_log(log_path)}")


def read_log(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()[-4000:]
    except OSError:
        return ""


class Keyring:
    """gnome-keyring-daemon with an unlocked login keyring, its files under a HOME of its own.

    Started on the shared session bus, so the app reaches it as it would on a desktop; the
    item queries go over the Secret Service API itself, not through libsecret as the app does.
    """

    PASSWORD = "velmora-e2e-keyring"

    def __init__(self, desktop):
        self.desktop = desktop
        self.conn = connect(desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        if has_owner(self.conn, SECRETS_NAME):
            raise RuntimeError(f"{SECRETS_NAME} is already owned on the test session bus "
                               f"(pid {name_owner_pid(self.conn, SECRETS_NAME)}): the keyring would not be ours")
        self.root = os.path.join(desktop.root, "keyring")
        self.env = dict(desktop.env)
        self.env.update(harness.make_home(self.root))
        self.log_path = os.path.join(self.root, "gnome-keyring.log")
        self._start()

    def _start(self):
        # --unlock reads the login password from stdin and creates the keyring with it
        # (or, started again, unlocks the one it made).
        self.proc = start_logged(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                 self.env, self.log_path, stdin=subprocess.PIPE)
        self.proc.stdin.write(self.PASSWORD.encode())
        self.proc.stdin.close()

        def ours():
            if self.proc.poll() is not None:
                raise RuntimeError(f"gnome-keyring-daemon exited {self.proc.returncode}: {read_log(self.log_path)}")
            return name_owner_pid(self.conn, SECRETS_NAME) == self.proc.pid
        try:
            harness.poll_until(ours, 20, f"gnome-keyring-daemon to own {SECRETS_NAME}")
            self.session = call(self.conn, SECRETS_NAME, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                                "OpenSession", GLib.Variant("(sv)", ("plain", GLib.Variant("s", ""))), "(vo)")[1]
        except BaseException:
            self.stop()
            raise

    @property
    def file(self):
        """The login keyring on disk, encrypted with PASSWORD."""
        return os.path.join(self.env["XDG_DATA_HOME"], "keyrings", "login.keyring")

    def alive(self):
        return self.proc.poll() is None

    def unique_name(self):
        return name_owner(self.conn, SECRETS_NAME)

    def kill(self):
        """kill -9 of the daemon, as a crash; returns once its name has left the bus."""
        os.kill(self.proc.pid, signal.SIGKILL)
        self.proc.wait(10)
        harness.poll_until(lambda: not has_owner(self.conn, SECRETS_NAME), 10, f"{SECRETS_NAME} to leave the bus")

    def restart(self):
        """A new daemon on the same files, after kill()."""
        assert not self.alive(), "the keyring daemon is still running"
        self._start()

    def _secret(self, method, path, iface, args=None, reply=None):
        return call(self.conn, SECRETS_NAME, path, "org.freedesktop.Secret." + iface, method, args, reply)

    def _property(self, path, name):
        return call(self.conn, SECRETS_NAME, path, "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", ("org.freedesktop.Secret.Item", name)), "(v)")[0]

    def _paths(self, attributes):
        unlocked, locked = self._secret("SearchItems", "/org/freedesktop/secrets", "Service",
                                        GLib.Variant("(a{ss})", (attributes,)), "(aoao)")
        assert not locked, f"locked items in the test keyring: {locked}"
        return unlocked

    def items(self, service=UNLOCK_SERVICE):
        """Every item with this service attribute: [{label, attributes, secret (bytes)}], by account.

        The app may delete an item between the search and the reads of its properties; the
        snapshot is then taken again, so a caller sees the store before or after, never halfway.
        """
        for _ in range(10):
            paths = self._paths({"service": service})
            try:
                return self._read(paths)
            except (GLib.Error, KeyError):
                if set(paths) <= set(self._paths({"service": service})):
                    raise
        raise AssertionError(f"the items of {service} kept changing while they were read")

    def _read(self, paths):
        secrets = self._secret("GetSecrets", "/org/freedesktop/secrets", "Service",
                               GLib.Variant("(aoo)", (paths, self.session)), "(a{o(oayays)})")[0] if paths else {}
        found = [{"label": self._property(p, "Label"), "attributes": dict(self._property(p, "Attributes")),
                  "secret": bytes(secrets[p][2])} for p in paths]
        return sorted(found, key=lambda item: (item["attributes"].get("account", ""), item["label"]))

    def accounts(self):
        return [item["attributes"].get("account") for item in self.items()]

    def store(self, account, secret, label=None):
        """An item made here, with only the attributes the app matches on; secret is str or bytes."""
        props = {"org.freedesktop.Secret.Item.Label": GLib.Variant("s", label or f"e2e item ({account})"),
                 "org.freedesktop.Secret.Item.Attributes":
                     GLib.Variant("a{ss}", {"service": UNLOCK_SERVICE, "account": account})}
        data = secret if isinstance(secret, bytes) else secret.encode()
        secret_value = (self.session, b"", data, "text/plain")
        item, prompt = self._secret("CreateItem", "/org/freedesktop/secrets/aliases/default", "Collection",
                                    GLib.Variant("(a{sv}(oayays)b)", (props, secret_value, False)), "(oo)")
        assert prompt == "/", f"the unlocked test keyring asked for a prompt ({prompt}) to create an item"
        return item

    def clear(self):
        for path in self._paths({"service": UNLOCK_SERVICE}):
            prompt = self._secret("Delete", path, "Item", None, "(o)")[0]
            assert prompt == "/", f"the test keyring asked for a prompt ({prompt}) to delete {path}"
        assert self.items() == []

    def stop(self):
        harness.stop_process(self.proc)
        harness.poll_until(lambda: not has_owner(self.conn, SECRETS_NAME), 10, f"{SECRETS_NAME} to leave the bus")


class SystemBus:
    """A throw-away bus the app takes for its system bus (DBUS_SYSTEM_BUS_ADDRESS)."""

    def __init__(self, root):
        os.makedirs(root, exist_ok=True)
        self.root = root
        self.log_path = os.path.join(root, "system-bus.log")
        self.proc = start_logged(["dbus-daemon", f"--config-file={SYSTEM_BUS_CONF}", "--nofork", "--nopidfile",
                                  "--print-address=1"], None, self.log_path, stdout=subprocess.PIPE)
        line = self.proc.stdout.readline().decode().strip()
        if not line:
            harness.stop_process(self.proc)
            raise RuntimeError(f"the private system bus gave no address: {read_log(self.log_path)}")
        self.address = line
        self.conn = connect(self.address)

    def has(self, name):
        return has_owner(self.conn, name)

    def stop(self):
        self.conn.close_sync(None)
        harness.stop_process(self.proc)


class Fprintd:
    """The fake fprintd of the integration tests, with one reader and an enrolled finger.

    The reader answers each VerifyStart with the statuses of `verify_script`; with none it
    waits for a finger that never comes.
    """

    DEVICE = "/net/reactivated/Fprint/Device/0"
    MANAGER = "/net/reactivated/Fprint/Manager"
    MOCK = "org.freedesktop.DBus.Mock"
    CHECK_CALLS = ("Claim", "VerifyStart", "VerifyStop", "Release")

    def __init__(self, bus, name="fprintd"):
        self.bus = bus
        self.log_path = os.path.join(bus.root, f"{name}.log")
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=bus.address)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.proc = start_logged(["/usr/bin/python3", "-m", "dbusmock", "--template", FPRINT_FAKE, "-l",
                                  self.log_path, "-p", json.dumps({"devices": [["right-index-finger"]]})],
                                 env, os.path.join(bus.root, f"{name}.stderr"))
        try:
            wait_for_service(bus, FPRINT_NAME, self.proc, os.path.join(bus.root, f"{name}.stderr"), "the fake fprintd")
        except BaseException:
            self.stop()
            raise

    def _mock(self, path, method, args=None, reply=None):
        return call(self.bus.conn, FPRINT_NAME, path, self.MOCK, method, args, reply)

    def verify_script(self, *steps):
        """VerifyStatus signals for each VerifyStart: ("verify-match", True), ..."""
        self._mock(self.MANAGER, "SetVerifyScript", GLib.Variant("(oa(sb))", (self.DEVICE, list(steps))))

    def verify_scripts(self, *rounds):
        """A script for each VerifyStart in turn, the last for every later one: [("verify-no-match", True)], ..."""
        self._mock(self.MANAGER, "SetVerifyScripts", GLib.Variant("(oaa(sb))", (self.DEVICE, [list(r) for r in rounds])))

    def set_enrolled(self, fingers):
        self._mock(self.MANAGER, "SetEnrolled", GLib.Variant("(oas)", (self.DEVICE, list(fingers))))

    def calls(self):
        """Names of the methods called on the reader so far."""
        return [name for _, name, _ in self._mock(self.DEVICE, "GetCalls", None, "(a(tsav))")[0]]

    def check_calls(self):
        """The calls a fingerprint check makes, in order, leaving out the biometry probe's."""
        return [name for name in self.calls() if name in self.CHECK_CALLS]

    def clear_calls(self):
        self._mock(self.DEVICE, "ClearCalls")

    def kill(self):
        """kill -9, as a crash of fprintd; returns once its name has left the private bus."""
        os.kill(self.proc.pid, signal.SIGKILL)
        self.proc.wait(10)
        harness.poll_until(lambda: not self.bus.has(FPRINT_NAME), 10, f"{FPRINT_NAME} to leave the private bus")

    def stop(self):
        harness.stop_process(self.proc)
        harness.poll_until(lambda: not self.bus.has(FPRINT_NAME), 10, f"{FPRINT_NAME} to leave the private bus")


@dataclasses.dataclass(frozen=True)
class Outcome:
    """How a bridge call settled: kind is the JavaScript typeof of the value, or "rejected"."""
    kind: str
    value: object = None

    def __repr__(self):
        return self.kind if self.kind == "undefined" else f"{self.kind} {self.value!r}"


UNDEFINED = Outcome("undefined")
REFUSED = Outcome("rejected", "refused")


def resolved(value):
    kinds = {bool: "boolean", str: "string", int: "number", float: "number"}
    return Outcome(kinds.get(type(value), "object"), value)


def outcome_of(report):
    if report.get("sync"):
        return Outcome("threw", report.get("error"))
    if not report["ok"]:
        return Outcome("rejected", report.get("error"))
    return Outcome(report["kind"], report["value"])


class BridgePage:
    """The app on the bridge/ page. Commands are typed into the page, which runs them and reports."""

    def __init__(self, app, load):
        self.app = app
        self.server = app.server
        self.load = load
        self.id = load["id"]
        self.seq = 0
        self.mark = self.server.mark()

    FRAMES = ("same", "foreign", "sandboxed", "csp-sandboxed")

    def frames(self, timeout=20):
        """The reports of the page's frames, once all listen: {"same": ..., "foreign": ..., ...}.

        "sandboxed" and "csp-sandboxed" are own pages with an opaque origin (a sandboxed iframe, and
        a response with a sandboxing Content-Security-Policy).
        """
        return {kind: self.server.wait(type="frame", kind=kind, parent=self.id, consume=False, timeout=timeout)
                for kind in self.FRAMES}

    def send(self, action, payload=None, via="main"):
        """Types one command; via "main" calls VelmoraNative.call, a frame's kind posts from that frame."""
        return self.send_together((action, payload, via))[0]

    def send_together(self, *commands):
        """Types (action, payload, via) commands the page runs in one go, one after the other; their seqs."""
        batch = []
        for action, payload, via in commands:
            self.seq += 1
            batch.append({"seq": self.seq, "via": via, "action": action, "payload": payload or {}})
        text = base64.b64encode(json.dumps(batch[0] if len(batch) == 1 else batch, ensure_ascii=False).encode()).decode()
        self.mark = self.server.mark()
        self.app.focus()
        self.app.desktop.input.type(text, delay=1)
        self.app.desktop.input.keys("Return")
        return [c["seq"] for c in batch]

    def result(self, seq, timeout=30):
        def answer(r):
            ours = r.get("id") == self.id or r.get("parent") == self.id
            return ours and (r["type"] == "bad-command" or (r["type"] == "result" and r.get("seq") == seq))
        answer.__doc__ = f"result of command {seq}"
        r = self.server.wait(answer, since=self.mark, timeout=timeout)
        assert r["type"] == "result", f"the page could not read command {seq}: {r}"
        return outcome_of(r)

    def call(self, action, payload=None, via="main", timeout=30):
        return self.result(self.send(action, payload, via), timeout)


def unlock_items(keyring):
    """(label, account, secret) of every unlock item in the keyring."""
    return [(i["label"], i["attributes"]["account"], i["secret"]) for i in keyring.items()]


def item(account, secret):
    return (f"Velmora unlock ({account})", account, secret.encode())


def pattern(size, seed):
    """A payload value the bridge page turns into the base64 of pattern_bytes(size, seed)."""
    return {"$pattern": {"size": size, "seed": seed}}


def pattern_bytes(size, seed):
    """The bytes of the bridge page's pattern: a 3072-byte xorshift32 block, repeated."""
    block, x = bytearray(3072), seed & 0xFFFFFFFF
    for i in range(len(block)):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        block[i] = x & 255
    return (bytes(block) * (size // len(block) + 1))[:size]


class BusMonitor:
    """The method calls the owner of `sender` (a bus name) makes, seen as a monitor sees them."""

    def __init__(self, address, sender):
        self.calls = []
        self.cond = threading.Condition()
        self.conn = connect(address)
        sender = name_owner(self.conn, sender)
        self._filter = self.conn.add_filter(self._seen)
        # Monitoring has begun once the bus has answered.
        call(self.conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
             "BecomeMonitor", GLib.Variant("(asu)", ([f"type='method_call',sender='{sender}'"], 0)))

    def _seen(self, _conn, message, incoming, *_data):
        if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
            with self.cond:
                self.calls.append((message.get_destination(), message.get_interface(), message.get_member()))
                self.cond.notify_all()
            return None  # a monitor never answers what it sees
        return message

    def wait_call(self, destinations, timeout=20):
        """The first call to one of `destinations` (bus names): (destination, interface, member)."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                found = [c for c in self.calls if c[0] in destinations]
                if found:
                    return found[0]
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no call to {destinations} within {timeout}s; saw {self.calls}")
                self.cond.wait(left)

    def close(self):
        self.conn.remove_filter(self._filter)
        self.conn.close_sync(None)


def start_on_bridge(launch, env, server):
    """The app on the bridge/ page, its window up; returns its BridgePage."""
    app = launch(env, origin=server.origin + "bridge/")
    load = app.wait_load()
    app.window()
    return BridgePage(app, load)


def other_windows(app):
    """Visible windows titled Velmora other than the main one: the fingerprint dialog."""
    main = app.window()
    return [w for w in app.visible_windows() if w != main]


def wait_dialog(app, timeout=15):
    def found():
        if not app.alive():
            raise AssertionError(f"velmora exited {app.proc.returncode} while awaiting its dialog")
        return other_windows(app)
    ids = harness.poll_until(found, timeout, "the fingerprint dialog")
    assert len(ids) == 1, f"more than one dialog window: {ids}"
    return ids[0]


def vault_env(home, system_bus):
    """`home` with the private system bus as the app's system bus."""
    return dict(home, DBUS_SYSTEM_BUS_ADDRESS=system_bus.address)


@pytest.fixture(scope="module")
def keyring_daemon(desktop):
    try:
        k = Keyring(desktop)
    except RuntimeError as e:
        pytest.fail(str(e), pytrace=False)
    yield k
    k.stop()


@pytest.fixture
def keyring(keyring_daemon):
    """The module's unlocked keyring, without any unlock item at the start of the test.

    Started again first if an earlier test killed it.
    """
    if not keyring_daemon.alive():
        keyring_daemon.restart()
    keyring_daemon.clear()
    return keyring_daemon


@pytest.fixture(scope="module")
def system_bus(desktop):
    bus = SystemBus(os.path.join(desktop.root, "system-bus"))
    yield bus
    bus.stop()


@pytest.fixture
def fprintd(system_bus):
    """A fake fprintd of the test's own on the private system bus: a fresh reader each time."""
    fake = Fprintd(system_bus)
    yield fake
    fake.stop()


@pytest.fixture
def no_fprintd(system_bus):
    """The private system bus with nobody answering for fprintd."""
    assert not system_bus.has(FPRINT_NAME), "a fake fprintd is still on the private system bus"
    return system_bus


class NetworkManager:
    """python-dbusmock's NetworkManager on the private system bus, for GLib's network monitor.

    An app started with env() takes it for the desktop's network: GLib then reports the network
    as there or gone as the global state says (connected() and disconnected()).
    """

    NAME = "org.freedesktop.NetworkManager"
    PATH = "/org/freedesktop/NetworkManager"
    DISCONNECTED, CONNECTED_GLOBAL = 20, 70  # NMState

    def __init__(self, bus, name="network-manager"):
        self.bus = bus
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=bus.address)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.stderr = os.path.join(bus.root, f"{name}.stderr")
        self.proc = start_logged(["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "networkmanager"],
                                 env, self.stderr)
        try:
            wait_for_service(bus, self.NAME, self.proc, self.stderr, "the fake NetworkManager")
        except BaseException:
            self.stop()
            raise

    def env(self, home):
        """`home` with this NetworkManager as what GLib's network monitor asks."""
        return dict(home, DBUS_SYSTEM_BUS_ADDRESS=self.bus.address, GIO_USE_NETWORK_MONITOR="networkmanager")

    def _state(self, state):
        call(self.bus.conn, self.NAME, self.PATH, "org.freedesktop.DBus.Mock", "SetGlobalConnectionState",
             GLib.Variant("(u)", (state,)))

    def connected(self):
        self._state(self.CONNECTED_GLOBAL)

    def disconnected(self):
        self._state(self.DISCONNECTED)

    def stop(self):
        harness.stop_process(self.proc)


@pytest.fixture
def network_manager(system_bus):
    """A fake NetworkManager of the test's own on the private system bus, connected at the start."""
    assert not system_bus.has(NetworkManager.NAME), "a fake NetworkManager is still on the private system bus"
    fake = NetworkManager(system_bus)
    yield fake
    fake.stop()
    harness.poll_until(lambda: not system_bus.has(NetworkManager.NAME), 10, "the fake NetworkManager to go")


@pytest.fixture
def bridge_page(fprintd, keyring, launch, home, server, system_bus):
    """The app on the bridge page with an enrolled reader; the reader's log starts after the load."""
    p = start_on_bridge(launch, vault_env(home, system_bus), server)
    assert p.load["biometry"] == "Touch ID", p.load
    fprintd.clear_calls()
    return p
