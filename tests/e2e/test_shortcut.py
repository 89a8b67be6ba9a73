"""The global shortcut: on X11 Ctrl+Alt+Space puts the keyboard in the bar's
search field, from any window, and a second press gives it back; the same
through `--focus` and the application's focus action; a new combination
recorded in the settings row, and the recorder stopped with its panel; one
another program holds; combinations refused with their reason; and the desktop's
GlobalShortcuts portal (a stand-in on a private bus) bound and pressed,
refusing, and missing."""
import json
import subprocess
import sys
import time
import unittest
from pathlib import Path

import harness
from harness import App, wait_for

HERE = Path(__file__).resolve().parent
FIELD_FOCUSED = ("const i = document.getElementById('search-input');"
                 " return document.activeElement === i && i.selectionStart === 0"
                 " && i.selectionEnd === i.value.length")


def xdo(*args):
    return harness.SESSION.x("xdotool", *args)


def active_window():
    return xdo("getactivewindow").stdout.strip()


def row(app):
    """The settings row as the page shows it: (combination, note, note drawn as an error, record button usable)."""
    return tuple(app.js("const n = document.getElementById('hotkey-note');"
                        " return [document.getElementById('hotkey-keys').textContent, n.textContent,"
                        " n.classList.contains('ko'), !document.getElementById('hotkey-record').disabled]"))


# The French texts, the page's default language.
FR = {}
for line in (HERE.parent.parent / "ui" / "i18n" / "fr.js").read_text().splitlines():
    line = line.strip()
    if line.startswith('"hotkey.'):
        key, _, value = line.partition(": ")
        FR[json.loads(key)] = json.loads(value.rstrip(","))


class Shortcut(unittest.TestCase):
    def start(self, **kwargs):
        app = App(**kwargs)
        self.addCleanup(app.stop)
        app.wait_page_ready()
        wait_for(lambda: app.mapped("main") and app.window_id("splash") is None, 30, what="bar revealed")
        return app

    def other_window(self):
        other = harness.SESSION.spawn(["xmessage", "-geometry", "+200+500", "une autre fenêtre"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(other.terminate)
        return wait_for(lambda: xdo("search", "--pid", str(other.pid), "--class", "Xmessage").stdout.split(), 10,
                        what="the other window")[0]

    def activate(self, window):
        xdo("windowactivate", "--sync", window)
        wait_for(lambda: active_window() == window, 5, what="the other window active")

    def bar_active(self, app):
        bar = app.window_id("main")
        wait_for(lambda: active_window() in (bar, str(int(bar, 0))), 5, what="the bar active")

    def open_settings(self, app):
        app.click("#settings-btn")
        wait_for(lambda: (g := app.geometry("main")) and g["height"] == 840, 10, what="settings panel")
        app.js("document.getElementById('section-hotkey').scrollIntoView(); return 1")

    def record(self, app, keys):
        app.click("#hotkey-record")
        wait_for(lambda: row(app)[0] == FR["hotkey.recording"], 5, what="recording")
        xdo("key", keys)

    def test_ctrl_alt_space_takes_the_keyboard_and_gives_it_back(self):
        xmessage = self.other_window()
        app = self.start()
        self.activate(xmessage)
        app.js("document.getElementById('search-input').value = 'ancien texte'; return 1")

        xdo("key", "ctrl+alt+space")
        self.bar_active(app)
        wait_for(lambda: app.js(FIELD_FOCUSED), 5, what="search field focused, text selected")
        xdo("type", "--delay", "20", "chat")
        wait_for(lambda: app.js("return document.getElementById('search-input').value") == "chat", 5,
                 what="typed text replaces the selection")

        xdo("key", "ctrl+alt+space")
        wait_for(lambda: active_window() == xmessage, 5, what="the keyboard back to the other window")
        self.assertFalse(app.js("return document.activeElement === document.getElementById('search-input')"))

    def test_focus_from_the_command_line_and_the_application_action(self):
        xmessage = self.other_window()
        app = self.start()
        for name, run in (
            ("--focus", lambda: app.launch("--focus")),
            ("the focus action", lambda: subprocess.run(["gapplication", "action", harness.APP_ID, "focus"],
                                                        env=app.env, capture_output=True, text=True, timeout=10)),
        ):
            self.activate(xmessage)
            self.assertEqual(app.invoke("minimize_window"), ("ok", None))
            wait_for(lambda: not app.mapped("main"), 5, what="bar hidden")
            done = run()
            self.assertEqual(done.returncode, 0, f"{name}: {done.stderr}")
            wait_for(lambda: app.mapped("main"), 5, what=f"bar shown by {name}")
            self.bar_active(app)
            wait_for(lambda: app.js(FIELD_FOCUSED), 5, what=f"search field focused by {name}")
            # Again while the field has the keyboard: it goes back.
            self.assertEqual(run().returncode, 0)
            wait_for(lambda: active_window() == xmessage, 5, what=f"the keyboard given back by {name}")

    def test_a_new_combination_recorded_in_the_settings_works_at_once_and_after_a_restart(self):
        xmessage = self.other_window()
        app = self.start()
        self.assertEqual(row(app), ("Ctrl+Alt+Space", "", False, True))
        self.open_settings(app)
        self.record(app, "ctrl+alt+k")
        wait_for(lambda: row(app) == ("Ctrl+Alt+K", "", False, True), 5, what=f"new combination, last {row(app)}")
        stored = Path(app.env["XDG_CONFIG_HOME"]) / "org.pellix.Toolbar" / "shortcut.txt"
        self.assertEqual(stored.read_text(), "<Control><Alt>k\n")
        self.assertFalse(app.js("return document.getElementById('settings-modal').classList.contains('hidden')"),
                         "the panel stays open")

        xdo("key", "Escape")
        wait_for(lambda: (g := app.geometry("main")) and g["height"] == 64, 10, what="back to the bar")
        self.activate(xmessage)
        xdo("key", "ctrl+alt+space")
        # A grab still held would have the bar active well within this.
        time.sleep(1)
        self.assertEqual(active_window(), xmessage, "the old combination is let go")
        xdo("key", "ctrl+alt+k")
        self.bar_active(app)
        wait_for(lambda: app.js(FIELD_FOCUSED), 5, what="search field focused by the new combination")

        # Bound at the next start, before any page asks.
        app.stop()
        again = self.start(home=app.home)
        self.activate(xmessage)
        xdo("key", "ctrl+alt+k")
        self.bar_active(again)
        self.assertEqual(row(again)[0], "Ctrl+Alt+K")

    def test_a_combination_another_program_holds_gets_a_clear_message_and_the_old_one_stays(self):
        # The other program grabbed Ctrl+Alt+J with Num Lock on: pressed with
        # Num Lock off it still reaches the bar, but it cannot be grabbed.
        grabber = harness.SESSION.spawn([sys.executable, str(HERE / "x_grab.py"), "j", "control", "mod1", "mod2"],
                                        stdout=subprocess.PIPE, text=True)
        self.addCleanup(grabber.terminate)
        self.assertEqual(grabber.stdout.readline().strip(), "READY")
        xmessage = self.other_window()
        app = self.start()
        self.open_settings(app)
        self.record(app, "ctrl+alt+j")
        taken = FR["hotkey.taken"].replace("{keys}", "Ctrl+Alt+J").replace("{old}", "Ctrl+Alt+Space")
        wait_for(lambda: row(app) == ("Ctrl+Alt+Space", taken, True, True), 5, what=f"the message, last {row(app)}")
        self.assertFalse((Path(app.env["XDG_CONFIG_HOME"]) / "org.pellix.Toolbar" / "shortcut.txt").exists())

        xdo("key", "Escape")
        wait_for(lambda: (g := app.geometry("main")) and g["height"] == 64, 10, what="back to the bar")
        self.activate(xmessage)
        xdo("key", "ctrl+alt+space")
        self.bar_active(app)
        wait_for(lambda: app.js(FIELD_FOCUSED), 5, what="the old combination still works")

    def test_the_recorder_stops_when_its_panel_closes(self):
        app = self.start()
        stored = Path(app.env["XDG_CONFIG_HOME"]) / "org.pellix.Toolbar" / "shortcut.txt"
        self.open_settings(app)
        app.click("#hotkey-record")
        wait_for(lambda: row(app)[0] == FR["hotkey.recording"], 5, what="recording")
        app.click("#modal-close")
        wait_for(lambda: (g := app.geometry("main")) and g["height"] == 64, 10, what="back to the bar")
        app.click("#search-input")
        xdo("type", "--delay", "20", "abc")
        xdo("key", "ctrl+v")
        wait_for(lambda: app.js("return document.getElementById('search-input').value") == "abc", 5,
                 what="the typing reached the field")
        # Requests are answered in order: one sent by that Ctrl+V would be settled by now.
        self.assertEqual(app.invoke("get_shortcut")[1]["accelerator"], "<Control><Alt>space")
        self.assertEqual(row(app), ("Ctrl+Alt+Space", "", False, True))
        self.assertFalse(stored.exists())

        # The keyboard going to another window ends it too.
        xmessage = self.other_window()
        self.open_settings(app)
        app.click("#hotkey-record")
        wait_for(lambda: row(app)[0] == FR["hotkey.recording"], 5, what="recording")
        self.activate(xmessage)
        wait_for(lambda: row(app)[0] == "Ctrl+Alt+Space", 5, what=f"the recording ended, last {row(app)}")

    def test_editing_and_system_combinations_are_refused_with_their_reason(self):
        app = self.start()
        stored = Path(app.env["XDG_CONFIG_HOME"]) / "org.pellix.Toolbar" / "shortcut.txt"
        self.open_settings(app)
        self.record(app, "ctrl+v")
        note = (FR["hotkey.reserved"].replace("{keys}", "Ctrl+V") + " "
                + FR["hotkey.stays"].replace("{old}", "Ctrl+Alt+Space"))
        wait_for(lambda: row(app) == ("Ctrl+Alt+Space", note, True, True), 5, what=f"the reason, last {row(app)}")
        self.assertFalse(stored.exists())
        # The host's own answer, as any caller gets it: the reason as a code, the text for people.
        for accelerator, code in (("<Control>c", "reserved"), ("<Alt>F4", "reserved"),
                                  ("<Control><Alt>Delete", "reserved"), ("<Shift>a", "need_modifier"),
                                  ("<Mod2>a", "modifier"), ("<Control>F35", "unknown_key")):
            failure = app.failure("set_shortcut", {"accelerator": accelerator})
            self.assertIsNotNone(failure, accelerator)
            self.assertEqual(failure["code"], code, accelerator)
            self.assertTrue(failure["message"], accelerator)
        self.assertEqual(app.invoke("get_shortcut")[1]["accelerator"], "<Control><Alt>space")
        self.assertFalse(stored.exists())

    def test_a_stored_combination_that_cannot_be_bound_says_why(self):
        for stored, keys, reason in (("<Bogus>a", "Bogus+A", "hotkey.badModifier"),
                                     ("<Lock>a", "Lock+A", "hotkey.badModifier"),
                                     ("<Control>F35", "Ctrl+F35", "hotkey.unknownKey")):
            with self.subTest(stored=stored):
                home = Path(harness.SESSION.dir) / f"home-stored-{id(self)}-{keys}"
                (home / "config" / "org.pellix.Toolbar").mkdir(parents=True)
                (home / "config" / "org.pellix.Toolbar" / "shortcut.txt").write_text(stored + "\n")
                with self.start(home=home) as app:
                    note = FR[reason].replace("{keys}", keys) + " " + FR["hotkey.pickAnother"]
                    wait_for(lambda: row(app) == (keys, note, True, True), 10, what=f"the reason, last {row(app)}")
                    self.assertEqual(app.invoke("get_shortcut")[1]["status"], "invalid")


class Portal(unittest.TestCase):
    """The portal path, forced on X11 with PELLIX_SHORTCUT_ROUTE=portal."""

    def start(self, mode, *portal_args):
        address, _ = harness.private_bus()
        env = {"DBUS_SESSION_BUS_ADDRESS": address, "PELLIX_SHORTCUT_ROUTE": "portal"}
        log = None
        if mode:
            log = Path(harness.SESSION.dir) / f"portal-{mode}-{id(self)}.log"
            harness.stand_in(self, "fake_portal.py", log, mode, *portal_args, bus=address)
        app = App(env=env)
        self.addCleanup(app.stop)
        app.wait_page_ready()
        # Start-up goes on whatever the portal does.
        wait_for(lambda: app.mapped("main") and app.window_id("splash") is None, 30, what="bar revealed")
        return app, log

    @staticmethod
    def calls(log):
        return [json.loads(line) for line in log.read_text().splitlines() if line != '"READY"']

    def test_bound_through_the_portal_and_pressed(self):
        app, log = self.start("bind")
        took = FR["hotkey.desktopTook"].replace("{keys}", "Ctrl+Alt+Espace")
        wait_for(lambda: row(app) == ("Ctrl+Alt+Space", took, False, True), 10, what=f"bound, last {row(app)}")
        # Who we are, told before anything else is asked.
        self.assertEqual(self.calls(log)[0], {"call": "Register", "app_id": "org.pellix.Toolbar", "options": {}})
        self.assertEqual([c["call"] for c in self.calls(log)].count("Register"), 1)
        bind = [c for c in self.calls(log) if c["call"] == "BindShortcuts"]
        self.assertEqual(len(bind), 1)
        self.assertEqual(bind[0]["parent"], "")
        [(shortcut_id, props)] = bind[0]["shortcuts"]
        self.assertEqual(shortcut_id, "focus-search")
        self.assertEqual(props["preferred_trigger"], "CTRL+ALT+space")
        self.assertTrue(props["description"])

        app.js("const i = document.getElementById('search-input'); i.value = 'ancien'; i.blur(); return 1")
        subprocess.run(["gdbus", "call", "--address", app.env["DBUS_SESSION_BUS_ADDRESS"], "--dest",
                        "org.freedesktop.portal.Desktop", "--object-path", "/org/pellix/Test", "--method",
                        "org.pellix.Test.Activate"], check=True, capture_output=True, timeout=10)
        wait_for(lambda: app.js(FIELD_FOCUSED), 5, what="search field focused by the portal's Activated")

        # A change opens a new session and closes the old one once bound.
        self.assertEqual(app.invoke("set_shortcut", {"accelerator": "<Super>k"})[0], "ok")
        # Close is sent without waiting for its reply, so it may reach the
        # portal just after the answer reaches us.
        closed = {"call": "Close", "session": bind[0]["session"]}
        wait_for(lambda: closed in self.calls(log), 5, what="old session closed")
        calls = self.calls(log)
        self.assertEqual(calls[-1], closed)
        self.assertEqual([c for c in calls if c["call"] == "BindShortcuts"][-1]["shortcuts"][0][1]["preferred_trigger"],
                         "LOGO+k")

    def test_a_portal_without_the_registry_still_binds(self):
        app, log = self.start("bind", "no-registry")
        took = FR["hotkey.desktopTook"].replace("{keys}", "Ctrl+Alt+Espace")
        wait_for(lambda: row(app) == ("Ctrl+Alt+Space", took, False, True), 10, what=f"bound, last {row(app)}")
        self.assertEqual([c["call"] for c in self.calls(log)], ["CreateSession", "BindShortcuts"])

    def test_a_refusing_portal_and_no_portal_are_told_in_the_row(self):
        # Each outcome of the portal itself, the silent and the late one
        # included, is tested in-process (tests/unit/shortcut_portal_test.cpp);
        # here, that what it answers reaches the row.
        bind_yourself = " " + FR["hotkey.bindYourself"]
        for mode, note, can_record, code in (("refuse", FR["hotkey.refused"] + bind_yourself, True, "refused"),
                                             (None, FR["hotkey.noPortal"] + bind_yourself, False, "desktop")):
            with self.subTest(mode=mode):
                app, _ = self.start(mode)
                wait_for(lambda: row(app) == ("Ctrl+Alt+Space", note, True, can_record), 15,
                         what=f"{mode}: the row says so, last {row(app)}")
                self.assertEqual(app.invoke("get_shortcut")[1]["code"], code)
                if mode is None:
                    self.assertEqual(app.failure("set_shortcut", {"accelerator": "<Super>k"})["code"], "desktop")
                app.stop()


if __name__ == "__main__":
    unittest.main()
