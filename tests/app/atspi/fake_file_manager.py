#!/usr/bin/python3
"""Stands in for the desktop's file manager on a private session bus.

Owns org.freedesktop.FileManager1 and appends the first argument of every ShowItems call (one URI a
line) to the log file, so the test can see what the window's Open button asked for and nothing
outside the test is started. Writes "ready" to the ready file once the name is owned.

Usage: fake_file_manager.py LOG READY
"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""


def main():
    log_path, ready_path = sys.argv[1], sys.argv[2]
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        uris = parameters.unpack()[0]
        with open(log_path, "a", encoding="utf-8") as log:
            for uri in uris:
                log.write(f"{method} {uri}\n")
        invocation.return_value(None)

    def on_bus(connection, name):
        connection.register_object("/org/freedesktop/FileManager1", node.interfaces[0], on_call, None, None)

    def on_name(connection, name):
        with open(ready_path, "w", encoding="utf-8") as ready:
            ready.write("ready\n")

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE, on_bus,
                     on_name, lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
