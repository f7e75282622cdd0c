"""A stand-in file manager: owns org.freedesktop.FileManager1 on the session bus.

stdout: "READY" once the name is owned, then "CALL <json>" for every method call,
with the method's name and arguments. Run by harness.FileManager.
"""

import json
import signal
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.FileManager1"
PATH = "/org/freedesktop/FileManager1"
INTERFACE = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders">
      <arg type="as" name="URIs" direction="in"/><arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowItems">
      <arg type="as" name="URIs" direction="in"/><arg type="s" name="StartupId" direction="in"/>
    </method>
    <method name="ShowItemProperties">
      <arg type="as" name="URIs" direction="in"/><arg type="s" name="StartupId" direction="in"/>
    </method>
  </interface>
</node>
"""


def main():
    loop = GLib.MainLoop()
    interface = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]

    def on_call(connection, sender, path, iface, method, parameters, invocation):
        uris, startup_id = parameters.unpack()
        print("CALL " + json.dumps({"method": method, "uris": uris, "startup_id": startup_id}), flush=True)
        invocation.return_value(None)

    def on_bus(connection, name):
        # Registered before the name is taken, so no call can find the name without the object.
        connection.register_object(PATH, interface, on_call, None, None)

    def on_lost(connection, name):
        print(f"LOST {name}", file=sys.stderr, flush=True)
        loop.quit()

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, on_bus,
                     lambda c, n: print("READY", flush=True), on_lost)
    def on_term():
        loop.quit()
        return GLib.SOURCE_REMOVE

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, on_term)
    loop.run()


if __name__ == "__main__":
    main()
