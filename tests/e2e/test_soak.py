"""Soak runs in the real app: ten thousand bridge messages, fifty web process kills, twenty network flaps.

Each run is bounded in count and time. The figures (rates, memory of the UI process, recovery times)
are printed, visible with -s, and written to soak-figures.json in the build tree.
"""

import base64
import json
import os
import random
import signal
import statistics
import time

import pytest

from harness import (WWW_DIR, build_dir, cache_holds, copy_of, descendants, managed_windows, memory, poll_until,
                     reload, wait_fallback, web_processes)
from vault_desktop import vault_env

SOAK_DIR = os.path.join(WWW_DIR, "soak")
FIGURES = {}


@pytest.fixture(scope="module", autouse=True)
def figures():
    yield FIGURES
    path = os.path.join(build_dir(), "soak-figures.json")
    with open(path, "w") as f:
        json.dump(FIGURES, f, indent=2, sort_keys=True)
    print(f"\nsoak figures written to {path}")


def figure(name, values):
    FIGURES[name] = values
    print(f"\n[soak] {name}: " + ", ".join(f"{k}={v}" for k, v in values.items()))


class SoakPage:
    """The soak page (www/soak/) on a site of its own: each Return runs the next batch of cases."""

    def __init__(self, site, batches, in_flight=64, patience_s=60):
        self.patience_s = patience_s
        for name in ("app.html", "frame.html", "soak.js"):
            with open(os.path.join(SOAK_DIR, name)) as f:
                site.write(name, f.read())
        config = {"report": site.report_url, "inFlight": in_flight, "patienceMs": patience_s * 1000,
                  "batches": [[dict(c.message, i=c.i) for c in batch] for batch in batches]}
        site.write("cases.json", json.dumps(config))

    def run(self, app, load, batch):
        """Presses Return and returns (the page's batch report, {case index: [outcomes]})."""
        server = app.server
        mark = server.mark()
        app.focus()
        app.launcher.desktop.run(["xdotool", "key", "Return"], env=app.env)
        done = server.wait(type="batch", batch=batch, id=load["id"], since=mark,
                           timeout=self.patience_s + 30)
        outcomes = {}
        for r in server.matching(type="outcomes", batch=batch, id=load["id"], since=mark):
            for i, status, detail in r["outcomes"]:
                outcomes.setdefault(i, []).append([status, detail])
        return done, outcomes


# ---- what JSON.stringify makes of a case's description, and what the rules answer ----

class Omitted:
    """undefined, a function or a symbol: left out of objects, null in arrays, no JSON at top level."""


class Unserialisable(Exception):
    """JSON.stringify throws: a cycle, a BigInt, a throwing toJSON."""


def wire(v):
    """The JSON value the web process hands over for a description (see soakBuild in soak.js)."""
    if isinstance(v, list):
        return [None if isinstance(x, Omitted) else x for x in map(wire, v)]
    if not isinstance(v, dict):
        return v
    if "$" not in v:
        return {k: x for k, x in ((k, wire(x)) for k, x in v.items()) if not isinstance(x, Omitted)}
    kind = v["$"]
    if kind in ("undefined", "function", "symbol"):
        return Omitted()
    if kind in ("bigint", "cycle", "throwingToJSON"):
        raise Unserialisable(kind)
    if kind == "nan":
        return None
    if kind == "deep":
        a = []
        for _ in range(v["depth"] - 1):
            a = [a]
        return a
    if kind == "huge":
        return v["char"] * v["size"]
    if kind == "toJSON":
        return wire(v["value"])
    raise ValueError(kind)


def assigned(action, payload):
    """The description of Object.assign({action}, payload || {}), as VelmoraNative.call builds it."""
    message = {"action": action}
    falsy = payload in (None, 0, "", False) or (isinstance(payload, dict) and payload.get("$") in ("undefined", "nan"))
    if falsy or isinstance(payload, (bool, int, float)):
        return message
    if isinstance(payload, str):
        message.update({str(k): ch for k, ch in enumerate(payload)})
    elif isinstance(payload, list):
        message.update({str(k): x for k, x in enumerate(payload)})
    elif "$" not in payload:
        message.update(payload)
    return message  # a function has no own enumerable properties


def folder_name(user):
    """The user folder of a reveal (ASCII names only here: the full rule is test_bridge_actions')."""
    name = user.replace("/", "_").replace(":", "_").strip(" \t")
    return None if name in ("", ".", "..") or "\0" in name else name


def fulfilled(value):
    if value is None:
        return ["f", ["undefined", None]]
    return ["f", [{bool: "boolean", str: "string"}[type(value)], value]]


def rejected(text):
    return ["r", text]


REFUSED = rejected("refused")
NOT_SERIALISABLE = REFUSED  # what JSON cannot carry is refused like any body that is not a dictionary


def answer(message, stored):
    """What bridge/Server.cpp answers a message of the origin, in the order the page sent them.

    `stored` maps the accounts in the keyring to their secrets; saves and forgets change it.
    """
    if not isinstance(message, dict) or not isinstance(message.get("action"), str):
        return REFUSED
    action = message["action"]
    user = message.get("username") if isinstance(message.get("username"), str) else ""
    if "\0" in user:  # the store would see only what comes before it
        user = ""
    account = user.lower()
    if action == "bioSave":
        ok = bool(user) and isinstance(message.get("password"), str)
        if ok:
            stored[account] = message["password"]
        return fulfilled(ok)
    if action == "bioHas":
        return fulfilled(bool(user) and account in stored)
    if action == "bioUnlock":
        assert not user, "no unlock with a user name here: each one waits for a finger"
        return fulfilled(None)
    if action == "bioForget":
        stored.pop(account, None)
        return fulfilled(True)
    if action == "reveal":
        files = message.get("files")
        ok = (isinstance(message.get("username"), str) and folder_name(message["username"]) is not None
              and isinstance(files, list) and all(isinstance(f, dict) for f in files))
        return fulfilled(ok)
    return rejected("unknown action")


class Case:
    def __init__(self, i, kind, message):
        self.i = i
        self.kind = kind
        self.message = message

    def wire(self):
        m = self.message
        return wire(assigned(m["action"], m.get("payload")) if m["via"] == "call" else m["body"])

    def serialisable(self):
        try:
            return not isinstance(self.wire(), Omitted)
        except Unserialisable:
            return False

    def expected(self, stored):
        """The answer the rules give; a save or forget changes `stored` as it would the keyring."""
        if not self.serialisable():
            return NOT_SERIALISABLE
        if self.message["via"] == "foreign":
            return REFUSED
        return answer(self.wire(), stored)

    def __repr__(self):
        text = json.dumps(self.message, ensure_ascii=False)
        return f"#{self.i} {self.kind}: {text[:200]}{'...' if len(text) > 200 else ''}"


# ---- the mix ----

# Messages from the frames may overtake the main frame's, so what they touch ends the same in any order.
PRESENT = [f"keeper-{k}" for k in range(8)] + ["åsa"]   # stored before the run, only ever asked about
DOOMED = [f"doomed-{k}" for k in range(8)]               # stored before the run, only ever forgotten
SAVERS = [f"Saver-{k}" for k in range(12)]                # saved, forgotten and asked about, many at once
HUGE_SAVER = "huge-saver"
REVEALER = "soak-reveal"


def b64(text):
    return base64.b64encode(text.encode()).decode()


def mixed_case(rng, name):
    return "".join(c.upper() if rng.random() < 0.5 else c for c in name)


def huge(rng):
    return {"$": "huge", "size": rng.choice([65536, 262144, 1048576]), "char": rng.choice("xé✓")}


def deep(rng):
    return {"$": "deep", "depth": rng.choice([16, 256, 2048])}


def strange(rng):
    """A field value that JSON turns into something or nothing, and which the rules ignore."""
    return rng.choice([{"$": "undefined"}, {"$": "function"}, {"$": "symbol"}, {"$": "nan"}, None, 7, [1, "x"],
                       {"nested": {"deeper": [True, None]}}, "\u0000nul", "☃ snow", {"$": "toJSON", "value": 1}])


def unserialisable(rng):
    """A message JSON.stringify cannot write at all."""
    top = rng.choice([{"$": "undefined"}, {"$": "function"}, {"$": "symbol"}])
    inner = rng.choice([{"$": "bigint"}, {"$": "throwingToJSON"}])
    return rng.choice([
        top,
        {"$": "cycle", "of": {"action": "bioHas", "username": "keeper-1"}},
        {"action": "bioHas", "username": "keeper-1", "extra": inner},
        {"action": "bioForget", "list": [1, inner]},
        {"$": "throwingToJSON"},
        {"$": "bigint"},
    ])


def body_for(kind, rng):
    """One message body of `kind`."""
    if kind == "has present":
        return {"action": "bioHas", "username": mixed_case(rng, rng.choice(PRESENT))}
    if kind == "has absent":
        return {"action": "bioHas", "username": rng.choice(["nobody", "Keeper-99", "doomed", "saver", " keeper-1",
                                                             "keeper-1 ", "ÅSA2", "keeper-1\u0000x"])}
    if kind == "has no user":
        body = {"action": "bioHas"}
        user = rng.choice([None, "", 7, True, ["keeper-1"], {"name": "keeper-1"}, "missing"])
        if user != "missing":
            body["username"] = user
        return body
    if kind == "save":
        user = rng.choice(SAVERS)
        password = f"pw-{rng.randrange(10 ** 6)}-✓"
        return {"action": "bioSave", "username": mixed_case(rng, user), "password": password}
    if kind == "save refused":
        return rng.choice([
            {"action": "bioSave", "username": "keeper-1"},
            {"action": "bioSave", "username": "keeper-1", "password": 7},
            {"action": "bioSave", "username": "keeper-1", "password": None},
            {"action": "bioSave", "username": "", "password": "x"},
            {"action": "bioSave", "username": 7, "password": "x"},
            {"action": "bioSave", "password": "x"},
            {"action": "bioSave", "username": "Saver-1\u0000x", "password": "x"},
        ])
    if kind == "forget":
        return {"action": "bioForget", "username": mixed_case(rng, rng.choice(DOOMED))}
    if kind == "saver forget":
        return {"action": "bioForget", "username": mixed_case(rng, rng.choice(SAVERS))}
    if kind == "saver has":
        return {"action": "bioHas", "username": mixed_case(rng, rng.choice(SAVERS))}
    if kind == "forget no user":
        return rng.choice([{"action": "bioForget"}, {"action": "bioForget", "username": ""},
                           {"action": "bioForget", "username": 0},
                           {"action": "bioForget", "username": "keeper-2\u0000"}])
    if kind == "unlock no user":
        return rng.choice([{"action": "bioUnlock"}, {"action": "bioUnlock", "username": ""},
                           {"action": "bioUnlock", "username": False}, {"action": "bioUnlock", "username": [1]}])
    if kind == "reveal bad":
        files = [{"path": "a.md", "data": b64("a")}]
        return rng.choice([
            {"action": "reveal", "username": REVEALER, "files": "a.md"},
            {"action": "reveal", "username": REVEALER, "files": [{"path": "a.md", "data": b64("a")}, "b.md"]},
            {"action": "reveal", "username": REVEALER, "files": [None]},
            {"action": "reveal", "username": REVEALER},
            {"action": "reveal", "username": REVEALER, "files": {"path": "a.md"}},
            {"action": "reveal", "username": 7, "files": files},
            {"action": "reveal", "username": "..", "files": files},
            {"action": "reveal", "username": " . ", "files": files},
            {"action": "reveal", "username": REVEALER + "\u0000x", "files": [{"path": "nul.md", "data": b64("a")}]},
            {"action": "reveal", "files": files},
        ])
    if kind == "reveal":
        # Entries that are skipped one by one still leave a true answer and the folder shown.
        return {"action": "reveal", "username": REVEALER, "select": "notes", "files": [
            {"path": "notes/kept.md", "data": b64("kept ✓")},
            {"path": "../../escape.md", "data": b64("in the user folder")},
            {"path": "bad.md", "data": "not base64!"},
            {"path": 7, "data": b64("x")},
            {"path": "nodata.md"},
        ]}
    if kind == "unknown action":
        return {"action": rng.choice(["", "bioHAS", "biohas", "bioSave ", "lock", "reveal\u0000", "☃", "__proto__",
                                      "constructor", "toString"]), "username": "keeper-1"}
    if kind == "no action":
        return rng.choice([{}, {"username": "keeper-1"}, {"Action": "bioHas"}, {"action ": "bioHas"}])
    if kind == "action not a string":
        return {"action": rng.choice([None, 7, 0, True, ["bioHas"], {"name": "bioHas"}]), "username": "keeper-1"}
    if kind == "not an object":
        return rng.choice(["bioHas", "", 0, 3.5, None, True, [], ["bioHas", "keeper-1"],
                           [{"action": "bioHas", "username": "keeper-1"}]])
    if kind == "unserialisable":
        return unserialisable(rng)
    if kind == "huge":
        return rng.choice([
            {"action": "bioHas", "username": huge(rng)},
            {"action": huge(rng), "username": "keeper-1"},
            {"action": "bioForget", "note": huge(rng)},
            {"action": "bioHas", "username": "keeper-2", "note": huge(rng)},
        ])
    if kind == "huge password":
        return {"action": "bioSave", "username": HUGE_SAVER, "password": huge(rng)}
    if kind == "deep":
        return rng.choice([
            {"action": "bioHas", "username": "keeper-3", "nest": deep(rng)},
            {"action": "bioForget", "nest": deep(rng)},
            deep(rng),
        ])
    if kind == "strange fields":
        body = body_for(rng.choice(["has present", "has absent", "forget no user", "unlock no user"]), rng)
        body["extra"] = strange(rng)
        return body
    raise ValueError(kind)


# (kind, weight): the weights add up to 100, so a weight is about a percentage.
MIX = [
    ("has present", 8), ("has absent", 6), ("has no user", 4), ("save", 7), ("save refused", 4),
    ("saver forget", 3), ("saver has", 4), ("forget", 3), ("forget no user", 3), ("unlock no user", 4),
    ("reveal bad", 5), ("reveal", 1),
    ("unknown action", 6), ("no action", 4), ("action not a string", 4), ("not an object", 5),
    ("unserialisable", 6), ("huge", 0.7), ("huge password", 0.3), ("deep", 2), ("strange fields", 6),
    ("call", 7), ("frame", 2),
]


def make_case(i, rng):
    kind = rng.choices([k for k, _ in MIX], [w for _, w in MIX])[0]
    if kind == "call":
        # VelmoraNative.call(action, payload): the payload is merged over {action}.
        action = rng.choice(["bioHas", "reveal", "nothing", 7, None, {"$": "undefined"}])
        payload = rng.choice([
            {"username": "keeper-4"}, {"action": "bioHas", "username": "Keeper-5"}, {"action": 7},
            {"username": "nobody"}, "ab", ["x"], 5, True, None, 0, "", {"$": "undefined"}, {"$": "function"},
            {"username": "keeper-6", "extra": {"$": "bigint"}}, "missing",
        ])
        message = {"via": "call", "action": action}
        if payload != "missing":
            message["payload"] = payload
        return Case(i, kind, message)
    if kind == "frame":
        body = body_for(rng.choice(["has present", "has absent", "forget", "not an object", "unserialisable"]),
                        rng)
        return Case(i, kind, {"via": rng.choice(["same", "foreign"]), "body": body})
    return Case(i, kind, {"via": "post", "body": body_for(kind, rng)})


def json_size(value):
    """Bytes of a JSON value's text, near enough; without recursion, as the nesting runs deep."""
    size, todo = 0, [value]
    while todo:
        v = todo.pop()
        if isinstance(v, list):
            size += 2 + max(len(v) - 1, 0)
            todo.extend(v)
        elif isinstance(v, dict):
            size += 2 + max(len(v) - 1, 0) + sum(len(json.dumps(k, ensure_ascii=False).encode()) + 1 for k in v)
            todo.extend(v.values())
        else:
            size += len(json.dumps(v, ensure_ascii=False).encode())
    return size


def check_outcomes(cases, outcomes, stored):
    """Every case answered exactly once, as the rules say; returns the case count per kind."""
    missing = [c for c in cases if c.i not in outcomes]
    twice = [(c, outcomes[c.i]) for c in cases if len(outcomes.get(c.i, [])) > 1]
    wrong = []
    for c in cases:
        expected = c.expected(stored)
        if len(outcomes.get(c.i, [])) == 1 and outcomes[c.i][0] != expected:
            wrong.append((c, outcomes[c.i][0], expected))
    assert not missing, f"{len(missing)} case(s) never answered, e.g. {missing[:5]}"
    assert not twice, f"{len(twice)} case(s) answered more than once, e.g. {twice[:5]}"
    assert not wrong, f"{len(wrong)} wrong answer(s) (case, got, expected), e.g. {wrong[:5]}"
    kinds = {}
    for c in cases:
        kinds[c.kind] = kinds.get(c.kind, 0) + 1
    return kinds


def warnings_in(log):
    """The UI process's own criticals and warnings (the sandboxed web process logs as "process")."""
    return [line for line in log.splitlines()
            if line.startswith("(velmora:") and ("CRITICAL" in line or "WARNING" in line)]


MESSAGES = 10_000


def test_ten_thousand_bridge_messages_are_each_answered_once_as_the_rules_say(
        fprintd, keyring, file_manager, default_apps, launch, home, server, system_bus, site):
    # With biometry: the fake fprintd has an enrolled finger, so saves and look-ups reach the real keyring.
    rng = random.Random(20250611)
    counter = iter(range(10 ** 9))
    batches = [[make_case(next(counter), rng) for _ in range(n)] for n in (500, MESSAGES, 50)]
    stored = {}
    for account in PRESENT + DOOMED:
        stored[account] = f"secret of {account}"
        keyring.store(account, stored[account])
    page = SoakPage(site, batches)
    site.up()
    app = launch(vault_env(home, system_bus), origin=site.origin)
    load = app.wait_load()
    assert load["biometry"] == "Touch ID", load
    app.window()

    _, outcomes = page.run(app, load, 0)
    check_outcomes(batches[0], outcomes, stored)
    before = memory(app.proc.pid)
    began = time.monotonic()
    done, outcomes = page.run(app, load, 1)
    seconds = time.monotonic() - began
    after = memory(app.proc.pid)
    kinds = check_outcomes(batches[1], outcomes, stored)
    _, outcomes = page.run(app, load, 2)
    check_outcomes(batches[2], outcomes, stored)
    assert app.alive()

    sent = sum(json_size(c.wire()) for batch in batches for c in batch if c.serialisable())
    growth = after["Pss"] - before["Pss"]
    figure("bridge messages", {
        "messages": MESSAGES, "seconds": round(seconds, 2), "page_ms": round(done["ms"]),
        "messages_per_s": round(MESSAGES / seconds), "json_mib_sent_all_batches": round(sent / 2 ** 20, 1),
        "ui_rss_kib_before": before["Rss"], "ui_rss_kib_after": after["Rss"],
        "ui_pss_kib_before": before["Pss"], "ui_pss_kib_after": after["Pss"], "ui_pss_growth_kib": growth,
    })
    print("[soak] cases per kind:", json.dumps(kinds, sort_keys=True))
    # Generous: holding on to even a tenth of what went through would fail it.
    assert growth * 1024 < max(64 * 2 ** 20, sent / 10), f"UI process PSS grew by {growth} kB"

    # The keyring ends as the last message for each account left it.
    items = {i["attributes"]["account"]: i for i in keyring.items()}
    assert {a: i["secret"].decode() for a, i in items.items()} == stored
    assert all(i["label"] == f"Velmora unlock ({a})" for a, i in items.items() if a not in PRESENT + DOOMED)
    reveals = sum(1 for batch in batches for c in batch if c.kind == "reveal")
    calls = file_manager.wait_calls(reveals)
    assert len(file_manager.calls) == reveals
    assert {tuple(c["uris"]) for c in calls} == {("file://" + os.path.join(home["HOME"], "Documents", "Velmora",
                                                                          REVEALER, "notes"),)}
    assert default_apps.opened() == []
    folder = os.path.join(home["HOME"], "Documents", "Velmora", REVEALER)
    written = {os.path.relpath(os.path.join(d, f), folder) for d, _, files in os.walk(folder) for f in files}
    assert written == {"notes/kept.md", "escape.md"}
    assert warnings_in(app.log()) == []


# ---- web process kills ----

KILLS = 50


def test_fifty_killed_web_processes_each_bring_the_start_page_back(launch, home, server, site):
    probe = [Case(0, "has no user", {"via": "post", "body": {"action": "bioHas"}})]
    SoakPage(site, [probe], patience_s=10)
    site.up()
    app = launch(home, origin=site.origin)
    load = app.wait_load()
    app.window()
    pid = app.proc.pid
    helpers = len(descendants(pid))
    before = memory(pid)
    ids = {load["id"]}
    recoveries = []
    for n in range(KILLS):
        web = web_processes(pid)
        assert web, f"kill {n}: no web process below the app"
        mark = server.mark()
        began = time.monotonic()
        for p in web:
            os.kill(p, signal.SIGKILL)
        back = server.wait(type="load", since=mark, timeout=30)
        recoveries.append(time.monotonic() - began)
        # The start page again, a new document, and its bridge answers.
        assert back["href"] == site.start_url and back["id"] not in ids, back
        assert answer_probe(app, back)["id"] == back["id"]
        assert server.matching(type="load", since=mark) == [back], f"kill {n}: more than one load"
        ids.add(back["id"])
    after = memory(pid)
    assert app.alive()
    assert managed_windows(app.env) == [app.window()]
    assert len(descendants(pid)) <= helpers, descendants(pid)
    figure("web process kills", {
        "kills": KILLS, "recovery_s_median": round(statistics.median(recoveries), 3),
        "recovery_s_mean": round(statistics.mean(recoveries), 3), "recovery_s_max": round(max(recoveries), 3),
        "ui_pss_kib_before": before["Pss"], "ui_pss_kib_after": after["Pss"],
        "ui_rss_kib_before": before["Rss"], "ui_rss_kib_after": after["Rss"],
    })


def answer_probe(app, load):
    """The batch report of the probe's bridge call, run by one Return once the page `load` reported has
    the keyboard."""
    app.focus()
    if not load["focused"]:
        app.server.wait(type="focus", id=load["id"], since=0, timeout=20)
    mark = app.server.mark()
    app.launcher.desktop.run(["xdotool", "key", "Return"], env=app.env)
    done = app.server.wait(type="batch", id=load["id"], since=mark, timeout=20)
    outcomes = app.server.matching(type="outcomes", id=done["id"], since=mark)
    assert [o for r in outcomes for o in r["outcomes"]] == [[0, "f", ["boolean", False]]], outcomes
    return done


# ---- network flaps ----

FLAPS = 20
# What is done while the server is down: reload once, reload twice, start again, start on a new HOME.
FLAP_KINDS = ["reload", "reload twice", "launch", "reload", "fresh"]


def test_twenty_network_flaps_follow_the_failure_rules(launch, desktop, home, server, site):
    """Each failure tries the cache once until a start from the network, then shows the fallback page; reload recovers."""
    env = home
    site.publish("flap-start")
    site.up()
    app = launch(env, origin=site.origin)
    assert copy_of(app.wait_load()) == (site.start_url, "flap-start", "flap-start")
    cached = "flap-start"
    recoveries = []
    outcomes = {}

    def wait_cached(marker):
        urls = (site.start_url, site.origin + "marker.js")
        poll_until(lambda: all(cache_holds(env, url, json.dumps(marker)) for url in urls), 15,
                   f"the disk cache to hold the copy {marker}")

    def expect_cached(mark, what):
        try:
            load = server.wait(type="load", since=mark, timeout=30)
        except AssertionError as e:
            raise AssertionError(f"{what}: no cached copy: {e}") from None
        assert copy_of(load) == (site.start_url, cached, cached), what
        outcomes["cached copy"] = outcomes.get("cached copy", 0) + 1

    def expect_fallback(app, mark, what):
        wait_fallback(app)
        assert server.matching(type="load", since=mark) == [], what
        outcomes["fallback page"] = outcomes.get("fallback page", 0) + 1

    # The failure rules as the shell keeps them: `tried` is set by the cache-only
    # retry and cleared only by a start from the network (launch, or reload from
    # a page outside the origin such as the fallback page); a page that loads
    # does not clear it, so after a start from the cache the next failure shows
    # the fallback page.
    tried = False
    on_fallback = False

    def failing_reload(mark, what):
        nonlocal tried, on_fallback
        if on_fallback:
            tried = False  # the reload starts afresh from the network
        reload(app)
        if tried:
            expect_fallback(app, mark, what)
            on_fallback = True
        else:
            expect_cached(mark, what)
            tried, on_fallback = True, False

    wait_cached(cached)
    for n in range(FLAPS):
        kind = FLAP_KINDS[n % len(FLAP_KINDS)]
        what = f"flap {n} ({kind})"
        site.down()
        mark = server.mark()
        if kind in ("reload", "reload twice"):
            failing_reload(mark, what)
            if kind == "reload twice":
                failing_reload(server.mark(), what + ", again")
        elif kind == "launch":
            app.stop()
            app = launch(env, origin=site.origin)
            expect_cached(mark, what)
            tried, on_fallback = True, False
        else:
            app.stop()
            env = desktop.new_home(f"flap-{n}")
            app = launch(env, origin=site.origin)
            app.window()
            expect_fallback(app, mark, what)  # nothing cached yet: the retry fails too
            tried, on_fallback = True, True

        marker = f"flap-{n}"
        site.publish(marker)
        site.up()
        mark = server.mark()
        began = time.monotonic()
        reload(app)
        assert copy_of(server.wait(type="load", since=mark, timeout=30)) == (site.start_url, marker, marker), what
        if on_fallback:
            tried = False
        on_fallback = False
        recoveries.append(time.monotonic() - began)
        outcomes["recovered"] = outcomes.get("recovered", 0) + 1
        wait_cached(marker)
        cached = marker
    assert app.alive()
    figure("network flaps", {
        "flaps": FLAPS, **outcomes, "recovery_s_median": round(statistics.median(recoveries), 3),
        "recovery_s_max": round(max(recoveries), 3),
    })
