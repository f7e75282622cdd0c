"""What the stand-in desktop services share: owning a name on the session bus with an object on it.

serve() prints "READY" once the name is owned (the object registered before, so that no call finds the name
without it), ends when the name is lost (saying so on stderr) or at SIGTERM.
"""

import signal
import sys

from gi.repository import Gio, GLib


def serve(name, path, xml, on_call):
    """Owns `name` with an object at `path` that has every interface of the introspection `xml`; each call
    goes to on_call(connection, sender, path, interface, method, parameters, invocation)."""
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(xml)

    def on_bus(connection, _):
        for interface in node.interfaces:
            connection.register_object(path, interface, on_call, None, None)

    def on_lost(connection, lost):
        print(f"LOST {lost}", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, on_bus,
                     lambda c, n: print("READY", flush=True), on_lost)

    def on_term():
        loop.quit()
        return GLib.SOURCE_REMOVE

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, on_term)
    loop.run()
