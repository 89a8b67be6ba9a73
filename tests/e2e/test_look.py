"""The bar as the desktop looks and speaks: the Settings portal's colour
scheme followed live, a German desktop's first start (page and tray menu),
and GTK's text scaling, font and animations setting."""
import os
import subprocess
import time
import unittest
from pathlib import Path

from gi.repository import Gio, GLib

import harness
from harness import App, wait_for

# Screenshots to look at, when asked for: PELLIX_LOOK_SHOTS=/some/dir.
SHOTS = os.environ.get("PELLIX_LOOK_SHOTS")


def connect(address):
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


def call(conn, name, path, iface, method, args, reply):
    return conn.call_sync(name, path, iface, method, args, GLib.VariantType(reply) if reply else None,
                          Gio.DBusCallFlags.NONE, 5000, None).unpack()


def shot(app, name):
    if not SHOTS:
        return
    Path(SHOTS).mkdir(parents=True, exist_ok=True)
    g = app.geometry("main")
    harness.SESSION.x("import", "-window", "root", "-crop", f"{g['width']}x{g['height']}+{g['x']}+{g['y']}",
                      str(Path(SHOTS) / f"{name}.png"))


def gtk_settings(home, text):
    """A home whose GTK settings file says `text` (read at start, as a desktop without XSETTINGS gives them)."""
    home = Path(home)
    (home / "config" / "gtk-3.0").mkdir(parents=True, exist_ok=True)
    (home / "config" / "gtk-3.0" / "settings.ini").write_text("[Settings]\n" + text)
    return home


def theme(app):
    return app.js("return document.documentElement.getAttribute('data-theme')")


class Portal(unittest.TestCase):
    def test_the_desktops_dark_to_light_switch_reaches_the_running_bar(self):
        bus, _ = harness.private_bus()
        log = Path(harness.SESSION.dir) / f"portal-look-{time.monotonic_ns()}.log"
        harness.stand_in(self, "fake_portal.py", log, "bind", "scheme=1", bus=bus)
        with App(env={"DBUS_SESSION_BUS_ADDRESS": bus}) as app:
            app.wait_page_ready()
            wait_for(lambda: theme(app) == "dark", 10, what="the portal's dark scheme")
            self.assertEqual(app.js("return localStorage.getItem('pb-theme')"), None, "nothing stored: the theme is auto")
            call(connect(bus), "org.freedesktop.portal.Desktop", "/org/pellix/Test", "org.pellix.Test",
                 "SetColorScheme", GLib.Variant("(u)", (2,)), None)
            wait_for(lambda: theme(app) == "light", 10, what="the light scheme, live")

    def test_a_portal_answering_a_wrong_type_leaves_gtks_preference(self):
        bus, _ = harness.private_bus()
        log = Path(harness.SESSION.dir) / f"portal-bad-{time.monotonic_ns()}.log"
        harness.stand_in(self, "fake_portal.py", log, "bind", "scheme=dark", bus=bus)
        home = gtk_settings(Path(harness.SESSION.dir) / f"home-dark-{time.monotonic_ns()}",
                            "gtk-application-prefer-dark-theme=1\n")
        with App(home=home, env={"DBUS_SESSION_BUS_ADDRESS": bus}) as app:
            app.wait_page_ready()
            wait_for(lambda: "ReadOne" in log.read_text(), 10, what="the portal asked")
            wait_for(lambda: theme(app) == "dark", 10, what="GTK's dark preference")


class FirstStart(unittest.TestCase):
    def test_a_german_desktop_gets_a_german_bar_and_tray(self):
        conn = connect(harness.SESSION.env["DBUS_SESSION_BUS_ADDRESS"])
        before = len(harness.SESSION.tray_log.read_text().splitlines())
        with App(env={"LANG": "de_DE.UTF-8", "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": ""}, splash=True) as app:
            # The splash speaks it too.
            wait_for(lambda: App._try(lambda: app.js("return document.querySelector('.splash-status').textContent",
                                                      window="splash")) == "Wird geladen", 10, what="a German splash")
            app.wait_page_ready()
            wait_for(lambda: app.js("return document.documentElement.lang") == "de", 10, what="a German page")
            self.assertEqual(app.js("return document.getElementById('search-input').placeholder"),
                             "Im Web suchen…")

            def registered():
                lines = harness.SESSION.tray_log.read_text().splitlines()[before:]
                return [line.split(" ", 1) for line in lines if line != "READY"]
            sender, service = wait_for(registered, 30, what="tray item registered")[-1]
            path = service if service.startswith("/") else "/StatusNotifierItem"
            name = sender if service.startswith("/") else service
            props = "org.freedesktop.DBus.Properties"

            def prop(key):
                return call(conn, name, path, props, "Get", GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", key)),
                            "(v)")[0]

            def labels():
                _, layout = call(conn, name, prop("Menu"), "com.canonical.dbusmenu", "GetLayout",
                                 GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
                return [child[1].get("label") for child in layout[2]]
            wait_for(lambda: labels() == ["Pellix Toolbar anzeigen", "Beenden"], 10, what="a German tray menu")
            wait_for(lambda: prop("Title") == "Pellix Toolbar — suchen und starten", 5, what="a German title")


class TextAndMotion(unittest.TestCase):
    def start(self, scale, gtk):
        """The bar on a private bus whose portal gives the text scaling `scale`, with GTK settings `gtk`."""
        bus, _ = harness.private_bus()
        log = Path(harness.SESSION.dir) / f"portal-scale-{time.monotonic_ns()}.log"
        harness.stand_in(self, "fake_portal.py", log, "bind", f"scale={scale}", bus=bus)
        home = gtk_settings(Path(harness.SESSION.dir) / f"home-scale-{time.monotonic_ns()}", gtk)
        return App(home=home, env={"DBUS_SESSION_BUS_ADDRESS": bus})

    def test_text_scaling_font_and_animations_off(self):
        with self.start(1.5, "gtk-enable-animations=0\ngtk-font-name=DejaVu Serif 11\n") as app:
            app.wait_page_ready()
            # 64 px × 1.5: the bar grows with the text.
            wait_for(lambda: (g := app.geometry("main")) and g["mapped"] and g["height"] == 96, 25,
                     what="a bar 96 px high")
            self.assertTrue(app.js("return matchMedia('(prefers-reduced-motion: reduce)').matches"))
            self.assertEqual(app.js("return getComputedStyle(document.querySelector('.drag-handle')).transitionDuration"),
                             "0s")
            self.assertTrue(app.js("return getComputedStyle(document.body).fontFamily").startswith('"DejaVu Serif"'))
            # Nothing of the bar is cut: its content fits the window.
            self.assertLessEqual(app.js("return document.querySelector('.bar').getBoundingClientRect().bottom"),
                                 app.js("return innerHeight"))
            shot(app, "bar-text-1.5")

    def test_out_of_range_text_scaling_is_clamped(self):
        for scale, height in ((0.5, 64), (4.0, 96)):
            with self.start(scale, "") as app:
                app.wait_page_ready()
                wait_for(lambda: (g := app.geometry("main")) and g["mapped"] and g["height"] == height, 25,
                         what=f"a bar {height} px high at text scaling {scale}")


class Arabic(unittest.TestCase):
    def test_the_arabic_bar_reads_right_to_left(self):
        with App(env={"LANGUAGE": "ar"}) as app:
            app.wait_page_ready()
            wait_for(lambda: app.js("return document.dir") == "rtl", 10, what="a right-to-left page")
            wait_for(lambda: app.mapped("main"), 25, what="bar shown")
            self.assertEqual(app.js("return getComputedStyle(document.getElementById('search-input')).direction"), "rtl")
            self.assertEqual(app.js("return getComputedStyle(document.getElementById('cpu-stats')).direction"), "ltr")
            app.js("localStorage.setItem('pb-history', JSON.stringify(['بحث أول', 'météo lyon'])); return 1")
            app.js("document.getElementById('search-input').focus(); return 1")
            app.click("#search-input")
            time.sleep(1)
            shot(app, "bar-ar-list")
            app.click("#settings-btn")
            time.sleep(1.5)
            shot(app, "settings-ar")


if __name__ == "__main__":
    unittest.main()
