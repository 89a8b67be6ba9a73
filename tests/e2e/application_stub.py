"""A stand-in for a running D-Bus-activated program: org.freedesktop.Application
under its name, on the bus of DBUS_SESSION_BUS_ADDRESS, at the object its
GApplication would export. Appends "<method> <action> <platform data keys>"
to the log for each call ("READY" once it owns its name); in mode "fail" it
answers ActivateAction with an error, as a program that cannot take the
action does.

    application_stub.py LOG NAME accept|fail
"""
import sys

from bus_stub import append, serve

APPLICATION = """
<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate"><arg type="a{sv}" direction="in"/></method>
    <method name="Open"><arg type="as" direction="in"/><arg type="a{sv}" direction="in"/></method>
    <method name="ActivateAction">
      <arg type="s" direction="in"/><arg type="av" direction="in"/><arg type="a{sv}" direction="in"/>
    </method>
  </interface>
</node>
"""

log_path, name, mode = sys.argv[1:4]
path = "/" + name.replace(".", "/").replace("-", "_")


def method_call(conn, sender, object_path, iface, method, params, invocation):
    values = params.unpack()
    words = [method] + ([values[0], ",".join(sorted(values[-1]))] if method == "ActivateAction" else [])
    append(log_path, " ".join(words))
    if mode == "fail":
        invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", "the action could not be taken")
    else:
        invocation.return_value(None)


serve(name, [(path, APPLICATION, method_call, None)], lambda: append(log_path, "READY"))
