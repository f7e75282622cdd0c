"""A private desktop (X11 or Wayland), the demo server and app launches for the end-to-end tests.

One module per concern; every public name is also reachable as harness.<name>."""

from .processes import Timeout, keep_secret, redact, poll_until, wait_still, wait_equal, kill_group, stop_process, close_input, read_line, descendants  # noqa: F401
from .input import XInput, WaylandInput  # noqa: F401
from .windows import XWindows, SwayWindows, xprop, frame_extents, window_info, window_position, MAXIMIZED, maximized_atoms, fire, managed_windows, transient_for, dialogs, wait_dialog, keys_to  # noqa: F401
from .application import WINDOW_TITLE, E2E_DIR, WWW_DIR, REPO_DIR, build_dir, IDENTITY, APP_ID, require_binary, set_origin_setting, App, Launcher  # noqa: F401
from .desktop import make_home, x_displays_in_use, Desktop, WaylandDesktop, XSettings, desktop_settings  # noqa: F401
from .webserver import DemoServer, SYSTEM_BUNDLE, ThrowawayCA, private_trust, private_trust_problem, Site, copy_of, RecordingServer  # noqa: F401
from .fakes import DefaultApps, FileManager, Notifications  # noqa: F401
from .readers import capture, grab, differs, runs, contrast, window_button, cached, cache_holds, BACKGROUND, DARK_BACKGROUND, INK, text_lines, looks_like_fallback, wait_fallback, web_processes, memory, peak_memory, A11y, names  # noqa: F401
from .pages import PageDriver, start_on_pages, SENTINEL, NavPage, start_on_nav_page, reload  # noqa: F401
