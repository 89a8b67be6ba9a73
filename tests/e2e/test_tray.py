"""The tray item as a desktop sees it on D-Bus: its icon, and its two menu items."""
import json
import os
import subprocess
import time
import unittest

from gi.repository import Gio, GLib

import harness
from harness import App, wait_for


def bus():
    return Gio.DBusConnection.new_for_address_sync(
        harness.SESSION.env["DBUS_SESSION_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def call(conn, name, path, iface, method, args, reply):
    return conn.call_sync(name, path, iface, method, args, GLib.VariantType(reply), Gio.DBusCallFlags.NONE,
                          5000, None).unpack()


# Looks the icon up at tray sizes as a GTK panel does: the item's icon theme
# path added to the desktop's theme. Prints {size: [file, symbolic]}.
LOOKUP = """
import json, sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
theme = Gtk.IconTheme.new()
theme.append_search_path(sys.argv[1])
found = {}
for size in (16, 22, 24, 32, 48):
    info = theme.lookup_icon(sys.argv[2], size, 0)
    found[size] = info and [info.get_filename(), info.is_symbolic()]
print(json.dumps(found))
"""


def icon_lookup(theme_path, name):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    out = subprocess.run(["/usr/bin/python3", "-c", LOOKUP, theme_path, name], env=env, capture_output=True,
                         text=True, timeout=30, check=True).stdout
    return {int(size): found for size, found in json.loads(out).items()}


class Tray(unittest.TestCase):
    def find_item(self, conn, before):
        def registered():
            lines = harness.SESSION.tray_log.read_text().splitlines()[before:]
            return [line.split(" ", 1) for line in lines if line != "READY"]
        sender, service = wait_for(registered, 30, what="tray item registered")[-1]
        path = service if service.startswith("/") else "/StatusNotifierItem"
        name = sender if service.startswith("/") else service
        return name, path

    def test_menu_show_and_quit(self):
        conn = bus()
        before = len(harness.SESSION.tray_log.read_text().splitlines())
        with App() as app:
            name, path = self.find_item(conn, before)
            props = "org.freedesktop.DBus.Properties"
            title = lambda: call(conn, name, path, props, "Get",
                                 GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Title")), "(v)")[0]
            # The page gives the tray its texts in its language (French here) once it runs.
            wait_for(lambda: title() == "Pellix Toolbar — recherche et lancement", 15, what="the page's tray title")
            menu = call(conn, name, path, props, "Get", GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")[0]
            _, layout = call(conn, name, menu, "com.canonical.dbusmenu", "GetLayout",
                             GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
            items = {child[1].get("label"): child[0] for child in layout[2]}
            self.assertEqual(list(items), ["Afficher Pellix Toolbar", "Quitter"])

            # The full-colour icon, which panels that recolour no symbolic icon show as drawn,
            # found at every tray size beside the program when it runs from the build tree.
            item = lambda key: call(conn, name, path, props, "Get",
                                    GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", key)), "(v)")[0]
            self.assertEqual(item("IconName"), "org.pellix.Toolbar")
            theme_path = item("IconThemePath")
            for size, found in icon_lookup(theme_path, "org.pellix.Toolbar").items():
                with self.subTest(size=size):
                    self.assertTrue(found, "no icon")
                    icon_file, symbolic = found
                    self.assertTrue(icon_file.startswith(theme_path + "/hicolor/"), icon_file)
                    self.assertFalse(symbolic, icon_file)

            wait_for(lambda: (g := app.geometry("main")) and g["mapped"], 25, what="bar revealed")
            app.invoke("minimize_window")
            wait_for(lambda: not app.mapped("main"), 5, what="bar hidden")
            click = lambda item: call(conn, name, menu, "com.canonical.dbusmenu", "Event",
                                      GLib.Variant("(isvu)", (item, "clicked", GLib.Variant("s", ""), int(time.time()))), "()")
            click(items["Afficher Pellix Toolbar"])
            wait_for(lambda: app.mapped("main"), 5, what="bar shown from the tray")
            self.assertIn("_NET_WM_STATE_ABOVE", app.wm_state("main"))

            try:
                click(items["Quitter"])
            except GLib.Error as e:
                # The program may end before its menu has answered the click.
                self.assertIn("NoReply", str(e))
            self.assertEqual(app.wait_exit(10), 0)


if __name__ == "__main__":
    unittest.main()
