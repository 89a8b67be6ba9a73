"""A stand-in for the desktop's GlobalShortcuts portal on a private session bus.

    fake_portal.py LOG MODE [DELAY_MS] [no-registry] [scheme=N] [scale=F] [read-delay=MS]
                                                        MODE: bind | refuse | silent | late

bind    answers every request; the desktop "chooses" the trigger
        "Ctrl+Alt+Espace" whatever was preferred
refuse  answers BindShortcuts with response 2 (the desktop said no)
silent  creates sessions but never answers BindShortcuts
late    binds as "bind" does, but answers BindShortcuts only after
        DELAY_MS (8000 unless given)

The host registry (org.freedesktop.host.portal.Registry) is offered unless
"no-registry" is given: Register is logged with the caller's application ID.
As the desktop's portal does, it refuses a Register from a connection that
has called the portal before (a second Register included): that entry
carries "refused": true.

The Settings interface answers org.freedesktop.appearance color-scheme with
N when "scheme=N" is given ("scheme=text" answers a string, a wrong type),
and NotFound for every other setting; org.pellix.Test.SetColorScheme(u)
changes it and sends SettingChanged, as a desktop does when the user
switches. "scale=F" gives org.gnome.desktop.interface text-scaling-factor.
"read-delay=MS" answers each ReadOne and Read after MS, with the value the
setting had when asked ("answered" is logged then).
org.pellix.Test.Emit(ss av) sends one SettingChanged per value, in order, as
given (a value wrapped in a variant stays wrapped), as a desktop does when
settings change in a burst; the setting keeps the last one.

Each call is appended to LOG as one JSON line; "READY" once the name is
owned. The test side calls org.pellix.Test.Activate() at /org/pellix/Test to
have the bound shortcut pressed (the Activated signal). The end-to-end
tests and the portal's unit test (tests/unit/shortcut_portal_test.cpp) both
run it on a private bus.
"""
import json
import sys

from gi.repository import GLib

from bus_stub import append, interface, serve

PATH = "/org/freedesktop/portal/desktop"
XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/><arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
    <signal name="Activated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/><arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
  </interface>
</node>
"""
REGISTRY_XML = """
<node>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register">
      <arg type="s" name="app_id" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
    </method>
  </interface>
</node>
"""
SESSION_XML = """
<node><interface name="org.freedesktop.portal.Session"><method name="Close"/></interface></node>
"""
TEST_XML = """
<node><interface name="org.pellix.Test"><method name="Activate"/>
  <method name="SetColorScheme"><arg type="u" name="scheme" direction="in"/></method>
  <method name="Emit">
    <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
    <arg type="av" name="values" direction="in"/>
  </method>
</interface></node>
"""
SETTINGS_XML = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/><arg type="s" name="key"/><arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

log_path, mode = sys.argv[1], sys.argv[2]
with_registry = "no-registry" not in sys.argv[3:]
late_ms = next((int(a) for a in sys.argv[3:] if a.isdigit()), 8000)
scheme_arg = next((a.split("=", 1)[1] for a in sys.argv[3:] if a.startswith("scheme=")), None)
scale_arg = next((a.split("=", 1)[1] for a in sys.argv[3:] if a.startswith("scale=")), None)
read_delay_ms = next((int(a.split("=", 1)[1]) for a in sys.argv[3:] if a.startswith("read-delay=")), 0)
settings = {}
if scale_arg is not None:
    settings[("org.gnome.desktop.interface", "text-scaling-factor")] = GLib.Variant("d", float(scale_arg))
if scheme_arg is not None:
    settings[("org.freedesktop.appearance", "color-scheme")] = (
        GLib.Variant("u", int(scheme_arg)) if scheme_arg.isdigit() else GLib.Variant("s", scheme_arg))
bound = []  # sessions whose shortcut is bound, latest last
callers = set()  # connections that called the portal: too late to register


def log(entry):
    append(log_path, json.dumps(entry))


def sender_part(sender):
    return sender[1:].replace(".", "_")


def respond(conn, sender, token, code, results):
    path = f"{PATH}/request/{sender_part(sender)}/{token}"
    conn.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                     GLib.Variant("(ua{sv})", (code, results)))
    return path


def close_session(conn, sender, path, iface, method, params, invocation):
    callers.add(sender)
    log({"call": "Close", "session": path})
    if path in bound:
        bound.remove(path)
    invocation.return_value(None)


def portal_call(conn, sender, path, iface, method, params, invocation):
    callers.add(sender)
    if method == "CreateSession":
        options = params.unpack()[0]
        session = f"{PATH}/session/{sender_part(sender)}/{options['session_handle_token']}"
        log({"call": "CreateSession", "options": options})
        conn.register_object(session, interface(SESSION_XML), close_session, None, None)
        request = f"{PATH}/request/{sender_part(sender)}/{options['handle_token']}"
        invocation.return_value(GLib.Variant("(o)", (request,)))
        respond(conn, sender, options["handle_token"], 0, {"session_handle": GLib.Variant("s", session)})
    elif method == "BindShortcuts":
        session, shortcuts, parent, options = params.unpack()
        log({"call": "BindShortcuts", "session": session, "shortcuts": shortcuts, "parent": parent})
        request = f"{PATH}/request/{sender_part(sender)}/{options['handle_token']}"
        invocation.return_value(GLib.Variant("(o)", (request,)))

        def bind():
            bound.append(session)
            chosen = [(sid, {"description": GLib.Variant("s", props.get("description", "")),
                             "trigger_description": GLib.Variant("s", "Ctrl+Alt+Espace")})
                      for sid, props in shortcuts]
            respond(conn, sender, options["handle_token"], 0, {"shortcuts": GLib.Variant("a(sa{sv})", chosen)})
            return GLib.SOURCE_REMOVE

        if mode == "bind":
            bind()
        elif mode == "late":
            GLib.timeout_add(late_ms, bind)
        elif mode == "refuse":
            respond(conn, sender, options["handle_token"], 2, {})
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def registry_call(conn, sender, path, iface, method, params, invocation):
    app_id, options = params.unpack()
    if sender in callers:
        log({"call": "Register", "app_id": app_id, "options": options, "refused": True})
        invocation.return_dbus_error("org.freedesktop.portal.Error.Failed",
                                     "Connection already associated with an application ID")
        return
    callers.add(sender)
    log({"call": "Register", "app_id": app_id, "options": options})
    invocation.return_value(None)


def settings_call(conn, sender, path, iface, method, params, invocation):
    callers.add(sender)
    namespace, key = params.unpack()
    # Logged only when settings were given: the shortcut's tests read the
    # log as the list of their own calls.
    if settings:
        log({"call": method, "namespace": namespace, "key": key})
    value = settings.get((namespace, key))

    def answer():
        if settings:
            log({"call": "answered", "method": method, "namespace": namespace, "key": key})
        if value is None:
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", f"{namespace} {key}")
        elif method == "ReadOne":
            invocation.return_value(GLib.Variant("(v)", (value,)))
        else:
            # Read wraps the value once more, as the first portals did.
            invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", value),)))
        return GLib.SOURCE_REMOVE

    if read_delay_ms:
        GLib.timeout_add(read_delay_ms, answer)
    else:
        answer()


def test_call(conn, sender, path, iface, method, params, invocation):
    if method == "SetColorScheme":
        value = GLib.Variant("u", params.unpack()[0])
        settings[("org.freedesktop.appearance", "color-scheme")] = value
        conn.emit_signal(None, PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                         GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme", value)))
        log({"call": "SetColorScheme", "scheme": value.unpack()})
        invocation.return_value(None)
        return
    if method == "Emit":
        namespace, key = params.get_child_value(0).get_string(), params.get_child_value(1).get_string()
        values = params.get_child_value(2)
        for i in range(values.n_children()):
            value = values.get_child_value(i).get_variant()
            settings[(namespace, key)] = value
            conn.emit_signal(None, PATH, "org.freedesktop.portal.Settings", "SettingChanged",
                             GLib.Variant("(ssv)", (namespace, key, value)))
        log({"call": "Emit", "namespace": namespace, "key": key, "count": values.n_children()})
        invocation.return_value(None)
        return
    if bound:
        conn.emit_signal(None, PATH, "org.freedesktop.portal.GlobalShortcuts", "Activated",
                         GLib.Variant("(osta{sv})", (bound[-1], "focus-search", 0, {})))
        log({"call": "Activate", "session": bound[-1]})
    invocation.return_value(None)


def get_property(conn, sender, path, iface, name):
    return GLib.Variant("u", 2 if iface == "org.freedesktop.portal.Settings" else 1)


serve("org.freedesktop.portal.Desktop",
      [(PATH, XML, portal_call, get_property),
       *([(PATH, REGISTRY_XML, registry_call, None)] if with_registry else []),
       (PATH, SETTINGS_XML, settings_call, get_property),
       ("/org/pellix/Test", TEST_XML, test_call, None)],
      lambda: log("READY"))
