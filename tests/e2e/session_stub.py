"""A stand-in for the desktop's session services on the bus of its
DBUS_SESSION_BUS_ADDRESS: logind's Manager ("login1", put on the tests'
private system bus) or the session's screensaver ("screensaver"). Appends
"<method> <arguments>" to the file named on the command line for each call
("READY" once it owns its name); in mode "refuse" it answers every call as
logind does when the user is not allowed; in mode "slow" it accepts each
call DELAY milliseconds after it came, as logind does once the user has
answered an authorisation dialog.

    session_stub.py LOG login1|screensaver accept|refuse|slow [DELAY]
"""
import sys

from gi.repository import GLib

from bus_stub import append, serve

LOGIND = """
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Suspend"><arg type="b" direction="in"/></method>
    <method name="Reboot"><arg type="b" direction="in"/></method>
    <method name="PowerOff"><arg type="b" direction="in"/></method>
    <method name="LockSession"><arg type="s" direction="in"/></method>
    <method name="TerminateSession"><arg type="s" direction="in"/></method>
  </interface>
</node>
"""

SCREENSAVER = """
<node>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="Lock"/>
  </interface>
</node>
"""

log_path, kind, mode = sys.argv[1:4]
delay_ms = int(sys.argv[4]) if len(sys.argv) > 4 else 0


def method_call(conn, sender, path, iface, method, params, invocation):
    words = [method] + [str(value).lower() if isinstance(value, bool) else str(value) for value in params.unpack()]
    append(log_path, " ".join(words))
    if mode == "refuse":
        invocation.return_dbus_error("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                                     "Interactive authentication required.")
    elif mode == "slow":
        def accept():
            invocation.return_value(None)
            return GLib.SOURCE_REMOVE
        GLib.timeout_add(delay_ms, accept)
    else:
        invocation.return_value(None)


if kind == "login1":
    serve("org.freedesktop.login1", [("/org/freedesktop/login1", LOGIND, method_call, None)],
          lambda: append(log_path, "READY"))
else:
    serve("org.freedesktop.ScreenSaver", [("/org/freedesktop/ScreenSaver", SCREENSAVER, method_call, None)],
          lambda: append(log_path, "READY"))
