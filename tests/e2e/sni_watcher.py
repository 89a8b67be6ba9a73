"""A minimal StatusNotifierWatcher for the private bus of the desktop in desktop.py.

Tray libraries register their items only when a watcher is present. This one
accepts every registration and appends "<sender> <service>" to the file
named on the command line, then keeps running until it is killed.
"""
import sys

from gi.repository import GLib

from bus_stub import append, serve

XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

log_path = sys.argv[1]
items = []


def method_call(conn, sender, path, iface, method, params, invocation):
    service = params.unpack()[0]
    if method == "RegisterStatusNotifierItem":
        items.append(service)
        append(log_path, f"{sender} {service}")
        conn.emit_signal(None, path, iface, "StatusNotifierItemRegistered", GLib.Variant("(s)", (service,)))
    invocation.return_value(None)


def get_property(conn, sender, path, iface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


serve("org.kde.StatusNotifierWatcher", [("/StatusNotifierWatcher", XML, method_call, get_property)],
      lambda: append(log_path, "READY"))
