"""A stand-in file manager: owns org.freedesktop.FileManager1 on the session bus.

stdout: "READY" once the name is owned, then "CALL <json>" for every method call,
with the method's name and arguments. Run by harness.FileManager.
"""

import json

from fake_service import serve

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
    def on_call(connection, sender, path, iface, method, parameters, invocation):
        uris, startup_id = parameters.unpack()
        print("CALL " + json.dumps({"method": method, "uris": uris, "startup_id": startup_id}), flush=True)
        invocation.return_value(None)

    serve(NAME, PATH, INTERFACE, on_call)


if __name__ == "__main__":
    main()
