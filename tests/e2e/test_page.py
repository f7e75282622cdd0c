"""What the start page sees of the shell: the injected bridge, its answers, frames and the user agent.

One app serves the whole module: these checks only read what the page reported.
"""

import time

import pytest


class PageRun:
    """The start page's load report, and its later reports."""

    # Everything below is reported right after load: one budget for all waits of the module,
    # so a page that stops reporting fails these checks quickly instead of one timeout each.
    BUDGET = 20

    def __init__(self, server, load):
        self.server = server
        self.load = load
        self.deadline = time.monotonic() + self.BUDGET

    def __getitem__(self, key):
        return self.load[key]

    def wait(self, **fields):
        left = max(1.0, self.deadline - time.monotonic())
        return self.server.wait(timeout=left, **fields)


@pytest.fixture(scope="module")
def page(module_launch, desktop, server):
    app = module_launch(desktop.new_home("page"))
    return PageRun(server, app.wait_load())


def test_start_page_is_loaded_from_origin(page, server):
    assert page["href"] == server.origin + "app"


def test_document_is_marked_native_before_page_scripts(page):
    assert page["early"] == {"native": "linux", "hasNative": "object"}
    assert page["native"] == "linux"


def test_user_agent_names_the_shell(page):
    assert page["ua"].endswith("VelmoraLinux/1.0"), page["ua"]


def test_bridge_object_is_frozen_with_exact_members(page):
    assert page["hasNative"] == "object"
    assert page["keys"] == ["biometry", "call", "platform"]
    assert page["frozen"] is True
    assert (page["platform"], page["biometry"], page["callType"]) == ("linux", None, "function")
    # Assignment, addition and deletion all silently fail on a frozen object.
    assert page["tamper"] == {"callReplaced": False, "added": False, "platformAfter": "linux"}


# Without a fingerprint reader "bioHas" answers false; the rest is the
# dispatcher's refusal rules and the extension's own.
@pytest.mark.parametrize("name, outcome", [
    ("bioHas", (True, False)),                          # call('bioHas', {username})
    ("payloadActionWins", (True, False)),               # call(7, {action:'bioHas'})
    ("payloadActionNotString", (False, "refused")),     # call('bioHas', {action: 7})
    ("noPayload", (False, "unknown action")),           # call('x')
    ("postMainFrame", (True, False)),                   # postMessage({action:'bioHas', username})
    ("postString", (False, "refused")),                 # postMessage('text')
    ("postNull", (False, "refused")),
    ("postArray", (False, "refused")),                  # postMessage(['bioHas'])
    ("postNoAction", (False, "refused")),               # postMessage({username})
    # What JSON cannot carry is refused like any body that is not a dictionary.
    ("postUndefined", (False, "refused")),
    ("postCyclic", (False, "refused")),
    ("postLoneSurrogate", (False, "refused")),
    ("postLongLoneSurrogate", (False, "refused")),
])
def test_bridge_call_outcome(page, name, outcome):
    r = page.wait(type="call", name=name, id=page["id"])
    assert r["sync"] is False, f"threw synchronously instead of settling: {r}"
    assert r["isPromise"] is True, r
    assert (r["ok"], r.get("value") if r["ok"] else r.get("error")) == outcome, r


def test_hundred_calls_in_flight_all_settle(page):
    r = page.wait(type="call", name="burst", id=page["id"])
    assert r["sync"] is False, r
    assert r["value"] == {"settled": 100, "outcomes": {"rejected: unknown action": 100}}


@pytest.mark.parametrize("kind, host, outcome", [
    ("same", "127.0.0.1", (True, False)),
    ("foreign", "localhost", (False, "refused")),
])
def test_iframe_has_handler_but_no_bridge(page, server, kind, host, outcome):
    r = page.wait(type="frame", kind=kind, parent=page["id"])
    assert r["origin"] == f"http://{host}:{server.port}"
    assert (r["hasNative"], r["native"]) == ("undefined", None), r
    assert r["sync"] is False, f"threw synchronously instead of settling: {r}"
    assert (r["ok"], r.get("value") if r["ok"] else r.get("error")) == outcome, r
