"""The search field's answers as the host gives them: session actions sent to
a stand-in logind (on a private system bus) and screensaver (on a private
session bus), the calculator loaded only once a text needs it, and a
result copied to the desktop's clipboard."""
import subprocess
import time
import unittest
from pathlib import Path

import harness
from harness import App, descendants, wait_for

SESSION_ID = "c7"


class SessionCase(unittest.TestCase):
    """A bar with private buses on which a test puts the stand-ins it needs."""

    def setUp(self):
        self.session_bus, _ = harness.private_bus()
        self.system_bus, _ = harness.private_bus()
        self.app = App(env={"DBUS_SESSION_BUS_ADDRESS": self.session_bus, "DBUS_SYSTEM_BUS_ADDRESS": self.system_bus,
                            "XDG_SESSION_ID": SESSION_ID})
        self.addCleanup(self.app.stop)
        self.app.wait_page_ready(timeout=30)

    def service(self, kind, mode="accept"):
        """A stand-in `kind` ("login1" or "screensaver") in `mode`; (its log, its process)."""
        log = Path(harness.SESSION.dir) / f"{kind}-{mode}-{id(self)}.log"
        bus = self.system_bus if kind == "login1" else self.session_bus
        return log, harness.stand_in(self, "session_stub.py", log, kind, mode, bus=bus)

    @staticmethod
    def calls(log):
        return [line for line in log.read_text().splitlines() if line != "READY"]

    @staticmethod
    def stop(proc):
        proc.terminate()
        proc.wait(5)


class SessionActions(SessionCase):
    def test_each_action_reaches_its_service(self):
        logind, _ = self.service("login1")
        screensaver, _ = self.service("screensaver")
        for action, log, call in [("lock", screensaver, "Lock"),
                                  ("suspend", logind, "Suspend true"),
                                  ("reboot", logind, "Reboot true"),
                                  ("poweroff", logind, "PowerOff true")]:
            with self.subTest(action=action):
                self.assertEqual(self.app.invoke("session_action", {"action": action}), ("ok", None))
                self.assertEqual(self.calls(log)[-1], call)
        # Logind's power actions only, each asked interactively; the lock went to the screensaver alone.
        self.assertEqual(self.calls(logind), ["Suspend true", "Reboot true", "PowerOff true"])
        self.assertEqual(self.calls(screensaver), ["Lock"])

    def test_without_a_screensaver_or_session_manager_logind_does_it(self):
        logind, _ = self.service("login1")
        self.assertEqual(self.app.invoke("session_action", {"action": "lock"}), ("ok", None))
        self.assertEqual(self.app.invoke("session_action", {"action": "logout"}), ("ok", None))
        self.assertEqual(self.calls(logind), [f"LockSession {SESSION_ID}", f"TerminateSession {SESSION_ID}"])

    def test_refused_absent_and_unknown(self):
        _, refusing = self.service("login1", "refuse")
        self.assertEqual(self.app.failure("session_action", {"action": "suspend"})["code"], "session_refused")
        self.stop(refusing)
        # Nobody on either bus.
        for action in ("suspend", "lock", "logout"):
            with self.subTest(action=action):
                self.assertEqual(self.app.failure("session_action", {"action": action})["code"],
                                 "session_unavailable")
        self.assertEqual(self.app.failure("session_action", {"action": "hibernate"})["code"], "bad_argument")
        self.assertIsNone(self.app.proc.poll())


class ConfirmingByHand(SessionCase):
    """Restart asked from the search list with the real keyboard and pointer."""

    ROW = "#search-history .answer-session"

    def typed(self, text):
        """`text` typed in the field; its restart row highlighted."""
        app = self.app
        harness.SESSION.x("xdotool", "type", "--delay", "40", text)
        wait_for(lambda: app._try(lambda: app.js(f"return !!document.querySelector('{self.ROW}')")), 10,
                 what="the restart row")
        harness.SESSION.x("xdotool", "key", "Down")
        wait_for(lambda: app.js(f"return document.querySelector('{self.ROW}').classList.contains('active')"), 5,
                 what="the row highlighted")

    def row_text(self):
        """The restart row's text; None once the row is gone (the action ran and emptied the field)."""
        return self.app.js(f"const row = document.querySelector('{self.ROW}'); return row && row.textContent")

    def test_a_double_click_or_a_held_enter_asks_and_a_new_press_restarts(self):
        logind, _ = self.service("login1")
        app = self.app
        wait_for(lambda: app.mapped("main"), 25, what="bar revealed")
        app.click("#search-input")
        self.typed("redemarrer")
        # A double click: its first click asks, its second is no answer.
        x, y = app.center_of(self.ROW)
        harness.SESSION.pointer_to(x, y)
        harness.SESSION.x("xdotool", "click", "--repeat", "2", "--delay", "60", "1")
        time.sleep(1)
        self.assertEqual(self.calls(logind), [], "a double click restarted the machine")
        self.assertEqual(self.row_text(), "Redémarrer ? Appuyez de nouveau sur Entrée pour confirmer")
        # A changed text forgets the question; then Enter held down past the key's repeat delay:
        # its first press asks, its repeats are no answer.
        harness.SESSION.x("xdotool", "key", "BackSpace")
        self.typed("r")
        self.assertEqual(self.row_text(), "Redémarrer")
        app.js("window.__repeats = 0; document.getElementById('search-input').addEventListener('keydown',"
               " (e) => { if (e.key === 'Enter' && e.repeat) window.__repeats += 1; }); return 1")
        harness.SESSION.x("xdotool", "keydown", "Return")
        time.sleep(1.5)
        harness.SESSION.x("xdotool", "keyup", "Return")
        time.sleep(0.5)
        self.assertGreater(app.js("return window.__repeats"), 0, "the key did not repeat")
        self.assertEqual(self.calls(logind), [], "a held Enter restarted the machine")
        # A new press, the question on screen: the answer.
        self.assertNotEqual(self.row_text(), "Redémarrer", "the question is still asked")
        harness.SESSION.x("xdotool", "key", "Return")
        wait_for(lambda: self.calls(logind) == ["Reboot true"], 5, what="the restart")


def mapped_files(pid):
    return Path(f"/proc/{pid}/maps").read_text()


def helpers(pid):
    """The bar's calculator helpers (a command name is cut to 15 bytes)."""
    return [child for child, name in descendants(pid).items() if name == "pellix-calculat"]


def clipboard_text(env):
    """What the desktop's clipboard holds, read as another program would."""
    script = ("import gi; gi.require_version('Gtk', '3.0'); gi.require_version('Gdk', '3.0');"
              " from gi.repository import Gtk, Gdk;"
              " print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or '', end='')")
    return subprocess.run(["/usr/bin/python3", "-c", script], env=env, capture_output=True, text=True,
                          timeout=20).stdout


class Calculator(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = App()
        cls.app.wait_page_ready(timeout=30)

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()

    def test_started_on_the_first_digit_apart_from_the_bar_and_copied(self):
        app = self.app
        # Nothing of the calculator at start, nor for a text without a digit.
        self.assertEqual(app.invoke("calculate", {"text": "firefox", "language": "en"}), ("ok", None))
        self.assertEqual(helpers(app.pid), [])
        self.assertEqual(app.invoke("calculate", {"text": "10 km to mi", "language": "en"}),
                         ("ok", {"result": "6.2137 mi"}))
        self.assertEqual(app.invoke("calculate", {"text": "2,5 km en mi", "language": "fr"}),
                         ("ok", {"result": "1.5534 mi"}))
        # The library runs in a helper process of the bar's, never in the bar.
        self.assertEqual(len(helpers(app.pid)), 1)
        self.assertIn("libqalculate", mapped_files(helpers(app.pid)[0]))
        self.assertNotIn("libqalculate", mapped_files(app.pid))
        for text in ("1e9!", "2^10^10", "2", "identity(3000)"):
            with self.subTest(text=text):
                self.assertEqual(app.invoke("calculate", {"text": text, "language": "en"}), ("ok", None))
        self.assertEqual(app.invoke("calculate", {"text": "6*7", "language": "en"}), ("ok", {"result": "42"}))
        self.assertEqual(app.invoke("copy_text", {"text": "6.2137 mi"}), ("ok", None))
        env = {**harness.SESSION.env, "HOME": str(app.home)}
        wait_for(lambda: clipboard_text(env) == "6.2137 mi", 10, what="the result on the clipboard")
        self.assertEqual(app.failure("copy_text", {"text": 6.2})["code"], "bad_argument")


if __name__ == "__main__":
    unittest.main()
