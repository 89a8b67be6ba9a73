#!/usr/bin/python3
"""An accessibility client, as a screen reader is one: it reads a program's
tree and hears its events over AT-SPI. test_accessibility.py runs it as a
process of its own on the test desktop's session bus, so that the test
runner itself never opens the accessibility bus.

    atspi_client.py tree PID [ID]
        one JSON line: every node of the program's page, {role, name, id,
        states, live, text} from the document down, once the node of the
        element ID (search-input by default) is in it
    atspi_client.py listen PID SECONDS
        reads the tree once (WebKit builds it for a client that asks), prints
        READY, then one JSON line per node a live region brings into the tree
        or text it inserts there: {event, role, live, text}; ends after SECONDS
"""
import json
import sys
import time

import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# get_text_iface is the one reading of a node's text that this Atspi has.
warnings.filterwarnings("ignore", category=DeprecationWarning)

STATES = ("focusable", "focused", "checked", "pressed", "expanded", "selected", "showing")


def application(pid, wanted="search-input", timeout=20):
    """The program's application node, once its page's tree holds the element `wanted`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    doc = document(app)
                    if doc is not None and any(n["id"] == wanted for n in nodes(doc)):
                        return app
            except GLib.Error:
                pass
        time.sleep(0.2)
    raise SystemExit(f"no page of process {pid} on the accessibility bus")


def document(node):
    if node.get_role() == Atspi.Role.DOCUMENT_WEB:
        return node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        found = document(child) if child is not None else None
        if found is not None:
            return found
    return None


def attributes(node):
    try:
        return node.get_attributes() or {}
    except GLib.Error:
        return {}


def text_of(node):
    try:
        text = node.get_text_iface()
        return text.get_text(0, -1) if text is not None else ""
    except GLib.Error:
        return ""


def describe(node):
    attrs = attributes(node)
    states = node.get_state_set()
    return {
        "role": node.get_role_name(),
        "name": node.get_name() or "",
        "id": attrs.get("id", ""),
        "states": [s for s in STATES if states.contains(getattr(Atspi.StateType, s.upper()))],
        "live": attrs.get("container-live", ""),
        "text": text_of(node),
    }


def nodes(root):
    found = []

    def walk(node):
        try:
            found.append(describe(node))
            for i in range(node.get_child_count()):
                child = node.get_child_at_index(i)
                if child is not None:
                    walk(child)
        except GLib.Error:
            pass  # a node that went away meanwhile

    walk(root)
    return found


def tree(pid, wanted):
    print(json.dumps(nodes(document(application(pid, wanted)))), flush=True)


def listen(pid, seconds):
    def heard(event):
        try:
            node = event.any_data if event.type.startswith("object:children-changed") else event.source
            if not isinstance(node, Atspi.Accessible):
                return
            live = attributes(node).get("container-live", "")
            if not live:
                return
            text = event.any_data if event.type.startswith("object:text-changed") else text_of(node)
            print(json.dumps({"event": event.type, "role": node.get_role_name(), "live": live, "text": text}),
                  flush=True)
        except GLib.Error:
            pass

    listener = Atspi.EventListener.new(heard)
    for kind in ("object:children-changed:add", "object:text-changed:insert", "object:announcement"):
        listener.register(kind)
    nodes(document(application(pid)))
    print("READY", flush=True)
    GLib.timeout_add(int(seconds * 1000), lambda: Atspi.event_quit())
    Atspi.event_main()


if __name__ == "__main__":
    if sys.argv[1] == "tree":
        tree(int(sys.argv[2]), sys.argv[3] if len(sys.argv) > 3 else "search-input")
    elif sys.argv[1] == "listen":
        listen(int(sys.argv[2]), float(sys.argv[3]))
    else:
        raise SystemExit(__doc__)
