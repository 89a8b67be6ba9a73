"""A stand-in for the user's systemd on the private bus of the desktop in
desktop.py: answers org.freedesktop.systemd1.Manager.StartTransientUnit and
appends "<unit> <mode> <PIDs> <property names>" to the file named on the
command line ("READY" once it owns its name)."""
import sys

from gi.repository import GLib

from bus_stub import append, serve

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
    append(log_path, f"{name} {mode} {pids} {','.join(sorted(props))}")
    invocation.return_value(GLib.Variant("(o)", ("/org/freedesktop/systemd1/job/1",)))


serve("org.freedesktop.systemd1", [("/org/freedesktop/systemd1", XML, method_call, None)],
      lambda: append(log_path, "READY"))
