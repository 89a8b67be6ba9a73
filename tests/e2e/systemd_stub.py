"""A stand-in for the user's systemd on the private bus of the desktop in
desktop.py: answers org.freedesktop.systemd1.Manager.StartTransientUnit and
appends "<unit> <mode> <PIDs> <property names>" to the file named on the
command line ("READY" once it owns its name)."""
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.systemd1.Manager">
    <method name="StartTransientUnit">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="a(sv)" direction="in"/><arg type="a(sa(sv))" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
  </interface>
</node>
"""

log_path = sys.argv[1]


def method_call(conn, sender, path, iface, method, params, invocation):
    name, mode, properties, _aux = params.unpack()
    props = dict(properties)
    pids = ",".join(str(p) for p in props.get("PIDs", []))
    with open(log_path, "a") as log:
        log.write(f"{name} {mode} {pids} {','.join(sorted(props))}\n")
    invocation.return_value(GLib.Variant("(o)", ("/org/freedesktop/systemd1/job/1",)))


def on_bus(conn, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    conn.register_object("/org/freedesktop/systemd1", info, method_call, None, None)


def on_name(conn, name):
    with open(log_path, "a") as log:
        log.write("READY\n")


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.systemd1", Gio.BusNameOwnerFlags.NONE, on_bus, on_name, None)
GLib.MainLoop().run()
