"""The bar as the desktop looks and speaks: the Settings portal's colour
scheme followed live (from the portal only, a storm of changes told a few
times), a German desktop's first start (page and tray menu), GTK's text
scaling, font and animations setting, and texts from the environment and
the desktop that are not UTF-8."""
import json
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


PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"


def set_scheme(bus, scheme):
    """The desktop switches to `scheme` (1 dark, 2 light): the stand-in portal's SettingChanged."""
    call(connect(bus), PORTAL, "/org/pellix/Test", "org.pellix.Test", "SetColorScheme", GLib.Variant("(u)", (scheme,)),
         None)


def portal_calls(log):
    return [json.loads(line) for line in log.read_text().splitlines() if line != '"READY"']


def portal_look(test, *portal_args, home=None, env=None):
    """The bar on a private bus whose stand-in portal says `portal_args`: (app, bus, log)."""
    bus, _ = harness.private_bus()
    log = Path(harness.SESSION.dir) / f"portal-look-{time.monotonic_ns()}.log"
    harness.stand_in(test, "fake_portal.py", log, "bind", *portal_args, bus=bus)
    return App(home=home, env={**(env or {}), "DBUS_SESSION_BUS_ADDRESS": bus}), bus, log


class Portal(unittest.TestCase):
    def test_the_desktops_dark_to_light_switch_reaches_the_running_bar(self):
        app, bus, log = portal_look(self, "scheme=1")
        with app:
            app.wait_page_ready()
            wait_for(lambda: theme(app) == "dark", 10, what="the portal's dark scheme")
            self.assertEqual(app.js("return localStorage.getItem('pb-theme')"), None, "nothing stored: the theme is auto")
            set_scheme(bus, 2)
            wait_for(lambda: theme(app) == "light", 10, what="the light scheme, live")
            # Who we are, told before the settings are read (the portal
            # refuses it after any other call of the same connection).
            self.assertEqual(portal_calls(log)[0], {"call": "Register", "app_id": "org.pellix.Toolbar", "options": {}})

    def test_a_strangers_setting_changed_leaves_the_bar_as_it_was(self):
        app, bus, _ = portal_look(self, "scheme=2")
        with app:
            app.wait_page_ready()
            wait_for(lambda: theme(app) == "light", 10, what="the portal's light scheme")
            stranger = connect(bus)
            bar = call(stranger, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "GetNameOwner", GLib.Variant("(s)", ("org.pellix.Toolbar",)), "(s)")[0]
            # The value wrapped in a second variant that aborted the bar, to
            # everyone and to the bar alone, as any program on the bus may send it.
            wrapped = GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme",
                                             GLib.Variant("v", GLib.Variant("u", 1))))
            for to in (None, bar):
                stranger.emit_signal(to, PORTAL_PATH, "org.freedesktop.portal.Settings", "SettingChanged", wrapped)
            stranger.flush_sync(None)
            time.sleep(1)
            self.assertIsNone(app.proc.poll(), "the bar ended")
            self.assertEqual(theme(app), "light")
            # The portal's own change still counts.
            set_scheme(bus, 1)
            wait_for(lambda: theme(app) == "dark", 10, what="the portal's change")

    def test_a_storm_of_changes_reaches_the_page_a_few_times_ending_with_the_last(self):
        app, bus, _ = portal_look(self, "scale=1.0")
        with app:
            app.wait_page_ready()
            app.js("window.__looks = []; addEventListener('pellix:desktop-look', (e) => __looks.push(e.detail.textScale));"
                   " return 1")
            scales = [GLib.Variant("d", 1.1 + 0.1 * (i % 4)) for i in range(199)] + [GLib.Variant("d", 1.25)]
            call(connect(bus), PORTAL, "/org/pellix/Test", "org.pellix.Test", "Emit",
                 GLib.Variant("(ssav)", ("org.gnome.desktop.interface", "text-scaling-factor", scales)), None)
            wait_for(lambda: app.js("return __looks.at(-1)") == 1.25, 15, what="the last text scaling")
            time.sleep(1)
            looks = app.js("return __looks")
            self.assertLessEqual(len(looks), 3, looks)
            self.assertEqual(looks[-1], 1.25)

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


class HostileEnvironment(unittest.TestCase):
    def test_texts_that_are_not_utf8_leave_a_working_bar(self):
        # A str with a lone surrogate reaches the program as the byte 0xE9.
        stray = "fr\udce9"
        base = Path(harness.SESSION.dir) / f"hostile-{time.monotonic_ns()}"
        folders = base / "dossiers-\udce9t\udce9"
        for name in ("config", "data", "cache", "state", "runtime", "xdg-data", "xdg-config"):
            (folders / name).mkdir(parents=True)
        os.chmod(folders / "runtime", 0o700)
        unset_locale = {"LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": "", "LANG": ""}
        cases = (
            ("LANGUAGE", {"LANGUAGE": stray}, b""),
            ("LC_ALL", {**unset_locale, "LC_ALL": "fr_FR.UTF-8@\udce9"}, b""),
            ("LC_MESSAGES", {**unset_locale, "LC_MESSAGES": stray}, b""),
            ("LANG", {**unset_locale, "LANG": stray}, b""),
            ("font name", {}, b"gtk-font-name=Cantar\xe9ll 11\n"),
            ("theme name", {}, b"gtk-theme-name=Adw\xe9ita-dark\n"),
            ("GTK_THEME", {"GTK_THEME": "Adw\udce9ita:dark"}, b""),
            ("XDG folders", {"XDG_CONFIG_HOME": str(folders / "config"), "XDG_DATA_HOME": str(folders / "data"),
                             "XDG_CACHE_HOME": str(folders / "cache"), "XDG_STATE_HOME": str(folders / "state"),
                             "XDG_RUNTIME_DIR": str(folders / "runtime"),
                             "XDG_DATA_DIRS": f"{folders / 'xdg-data'}:/usr/local/share:/usr/share",
                             "XDG_CONFIG_DIRS": f"{folders / 'xdg-config'}:/etc/xdg"}, b""),
        )
        for what, env, gtk in cases:
            with self.subTest(what):
                # The bar's storage goes where the folders say, never into its working folder.
                here = set(os.listdir())
                home = base / what.replace(" ", "-")
                (home / "config" / "gtk-3.0").mkdir(parents=True)
                (home / "config" / "gtk-3.0" / "settings.ini").write_bytes(b"[Settings]\n" + gtk)
                app, bus, _ = portal_look(self, "scheme=1", home=home, env=env)
                with app:
                    app.wait_page_ready()
                    wait_for(lambda: theme(app) == "dark", 10, what="the portal's dark scheme")
                    self.assertEqual(app.invoke("desktop_look")[0], "ok")
                    # A page event after start: the desktop's change reaches the page.
                    set_scheme(bus, 2)
                    wait_for(lambda: theme(app) == "light", 10, what="the light scheme, live")
                    self.assertIsNone(app.proc.poll(), "the bar ended")
                self.assertEqual(set(os.listdir()) - here, set(), "written in the working folder")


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
            # A symbolic icon by name, found beside the program when it runs from the build tree.
            self.assertEqual(prop("IconName"), "org.pellix.Toolbar-symbolic")
            self.assertTrue((Path(prop("IconThemePath")) / "org.pellix.Toolbar-symbolic.svg").is_file())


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
