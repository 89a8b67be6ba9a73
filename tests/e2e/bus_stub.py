"""What the stand-ins on the tests' private session bus share (the tray
watcher, the user's systemd, the shortcuts portal): objects served under a
well-known name, a line appended to a log for what they were asked, and a
word once the name is theirs."""
from gi.repository import Gio, GLib


def interface(xml):
    """The one interface that a node's introspection XML describes."""
    return Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]


def append(log_path, line):
    with open(log_path, "a") as log:
        log.write(line + "\n")


def serve(name, objects, ready):
    """Owns `name` on the session bus with `objects`, each (path, introspection
    XML, method handler, property getter or None); calls `ready()` once the
    name is owned, then serves until the process is killed."""
    def on_bus(conn, _name):
        for path, xml, call, get in objects:
            conn.register_object(path, interface(xml), call, get, None)

    Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.NONE, on_bus, lambda conn, _name: ready(),
                     None)
    GLib.MainLoop().run()
