"""Where the start page comes from: --origin, else the GSettings `origin` key."""

import os

import pytest

from harness import APP_ID, build_dir


def set_origin_setting(desktop, env, value):
    schemas = os.path.join(build_dir(), "schemas")
    tool_env = dict(env, GSETTINGS_SCHEMA_DIR=schemas, GSETTINGS_BACKEND="keyfile")
    done = desktop.run(["gsettings", "set", APP_ID, "origin", value], env=tool_env, check=False)
    assert done.returncode == 0, f"gsettings set failed (schemas in {schemas}): {done.stderr}"


@pytest.mark.parametrize("flag", [True, False], ids=["--origin wins", "setting used"])
def test_start_page_origin(launch, home, desktop, server, flag):
    configured = server.foreign + "/e2e/"
    set_origin_setting(desktop, home, configured)
    app = launch(home, origin=flag)
    expected = (server.origin if flag else configured) + "app"
    assert app.wait_load()["href"] == expected
