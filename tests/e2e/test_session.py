"""The search field's answers as the host gives them: session actions sent to
a stand-in logind (on a private system bus) and screensaver (on a private
session bus), the calculator loaded only once a text needs it, and a
result copied to the desktop's clipboard."""
import subprocess
import unittest
from pathlib import Path

import harness
from harness import App, descendants, wait_for

SESSION_ID = "c7"


class SessionActions(unittest.TestCase):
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
