"""A stand-in desktop notification service: owns org.freedesktop.Notifications on the session bus, which
GApplication's notifications use when neither the portal nor org.gtk.Notifications is there.

stdout: "READY" once the name is owned, then "CALL <json>" for every method call of the notification
interface, with the method's name and arguments. A call of Click(id) on the test interface
(app.velmora.e2e.FakeNotifications) does what a user's click on a notification does: ActionInvoked(id,
"default"), then NotificationClosed(id, 2). Run by harness.Notifications.
"""

import json

from gi.repository import GLib

from fake_service import serve

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/><arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/><arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/><arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/><arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" name="id" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" name="capabilities" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/><arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/><arg type="s" name="spec_version" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u" name="id"/><arg type="u" name="reason"/></signal>
    <signal name="ActionInvoked"><arg type="u" name="id"/><arg type="s" name="action_key"/></signal>
  </interface>
  <interface name="app.velmora.e2e.FakeNotifications">
    <method name="Click"><arg type="u" name="id" direction="in"/></method>
  </interface>
</node>
"""


def main():
    next_id = [1]

    def emit(connection, signal_name, params):
        connection.emit_signal(None, PATH, NAME, signal_name, params)

    def on_call(connection, sender, path, iface, method, parameters, invocation):
        args = parameters.unpack()
        if iface == NAME:
            print("CALL " + json.dumps({"method": method, "args": args}, default=str), flush=True)
        if method == "Notify":
            given = args[1] or next_id[0]
            next_id[0] = max(next_id[0], given) + 1
            invocation.return_value(GLib.Variant("(u)", (given,)))
        elif method == "CloseNotification":
            invocation.return_value(None)
            emit(connection, "NotificationClosed", GLib.Variant("(uu)", (args[0], 3)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body", "body-markup"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("fake", "velmora-e2e", "1", "1.2")))
        elif method == "Click":
            invocation.return_value(None)
            emit(connection, "ActionInvoked", GLib.Variant("(us)", (args[0], "default")))
            emit(connection, "NotificationClosed", GLib.Variant("(uu)", (args[0], 2)))

    serve(NAME, PATH, INTERFACE, on_call)


if __name__ == "__main__":
    main()
