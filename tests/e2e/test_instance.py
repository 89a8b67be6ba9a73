"""The program among the desktop's own: one instance per session with its
command line and actions, a start at login, the way back without a tray."""
import errno
import os
import subprocess
import tempfile
import time
import unittest
from contextlib import contextmanager
from pathlib import Path

import harness
from harness import App, wait_for


def bar_windows():
    """Every bar window on the display, whoever made it."""
    out = harness.SESSION.x("xdotool", "search", "--all", "--name", "Pellix Toolbar").stdout
    return [wid for wid in out.split()
            if 'WM_WINDOW_ROLE(STRING) = "main"' in harness.SESSION.x("xprop", "-id", wid, "WM_WINDOW_ROLE").stdout]


@contextmanager
def start(**kwargs):
    """A run whose bar is up; it ends with the block."""
    with App(**kwargs) as app:
        app.wait_page_ready()
        wait_for(lambda: app.mapped("main") and app.window_id("splash") is None, 25, what="bar revealed")
        yield app


class OneInstance(unittest.TestCase):
    def test_second_start_and_actions_reach_the_running_bar(self):
        with start() as app:
            # Docks group the bar with its desktop entry by this class.
            # xdotool's search can miss a window on a busy machine: asked again.
            bar = wait_for(lambda: app.window_id("main"), 5, what="the bar's window")
            wm_class = harness.SESSION.x("xprop", "-id", bar, "WM_CLASS").stdout
            self.assertIn('"org.pellix.Toolbar"', wm_class)

            self.assertEqual(app.invoke("minimize_window"), ("ok", None))
            wait_for(lambda: not app.mapped("main"), 5, what="bar hidden")
            second = app.launch()
            self.assertEqual(second.returncode, 0, second.stderr)
            wait_for(lambda: app.mapped("main"), 5, what="bar shown by a second start")
            self.assertEqual(len(bar_windows()), 1, "never a second bar")

            steps = [(["--hide"], False), (["--toggle"], True), (["--toggle"], False), (["--show"], True),
                     (["--show"], True), (["--toggle"], False), ([], True)]
            for args, shown in steps:
                done = app.launch(*args)
                self.assertEqual(done.returncode, 0, f"{args}: {done.stderr}")
                wait_for(lambda: app.mapped("main") == shown, 5, what=f"bar {'shown' if shown else 'hidden'} by {args}")
            # The same actions through the session bus, as a key bound in the desktop's settings may send them.
            for action, shown in (("hide", False), ("toggle", True)):
                done = subprocess.run(["gapplication", "action", harness.APP_ID, action], env=app.env,
                                      capture_output=True, text=True, timeout=10)
                self.assertEqual(done.returncode, 0, done.stderr)
                wait_for(lambda: app.mapped("main") == shown, 5, what=f"bar after the {action} action")
            self.assertEqual(len(bar_windows()), 1)
            self.assertIsNone(app.proc.poll(), "the first instance kept running")

            self.assertEqual(app.launch("--quit").returncode, 0)
            self.assertEqual(app.wait_exit(10), 0)
        wait_for(lambda: not harness.name_owned(harness.SESSION.env["DBUS_SESSION_BUS_ADDRESS"]), 10,
                 what="name released")
        # Nothing runs now: --quit and --hide say so and end with 0 without opening a window.
        for args in (["--quit"], ["--hide"]):
            alone = subprocess.run([str(harness.BINARY), *args], env=app.env, capture_output=True, text=True,
                                   timeout=20)
            self.assertEqual(alone.returncode, 0, alone.stderr)
            self.assertIn("not running", alone.stdout)
        self.assertEqual(bar_windows(), [])

    def test_version_help_and_bad_options_start_nothing(self):
        run = lambda *args: subprocess.run([str(harness.BINARY), *args], env=harness.SESSION.env,  # noqa: E731
                                           capture_output=True, text=True, timeout=20)
        version = run("--version")
        self.assertEqual((version.returncode, version.stdout), (0, "pellix-toolbar 1.0.0\n"))
        helped = run("--help")
        self.assertEqual(helped.returncode, 0)
        for option in ("--show", "--hide", "--toggle", "--quit", "--version"):
            self.assertIn(option, helped.stdout)
        # What the program is, under the usage line, and where to report problems, last.
        lines = helped.stdout.strip().splitlines()
        self.assertEqual(lines[3], "A search-and-launch bar for the desktop: web search, programs, load and weather.")
        self.assertEqual(lines[-1], "Report problems at https://pellix.app/signaler")
        self.assertNotEqual(run("--no-such-option").returncode, 0)
        self.assertEqual(run("--show", "--hide").returncode, 2)
        self.assertEqual(bar_windows(), [])

    def test_started_at_login_shows_the_bar_without_the_splash(self):
        with App(args=["--autostart"]) as app:
            seen_splash = []
            wait_for(lambda: seen_splash.append(app.window_id("splash")) or app.mapped("main"), 20,
                     what="bar shown at login")
            self.assertEqual([s for s in seen_splash if s], [], "no splash at login")
            # A second login start while it runs changes nothing and ends at once.
            self.assertEqual(app.launch("--autostart").returncode, 0)
            self.assertTrue(app.mapped("main"))
            self.assertEqual(len(bar_windows()), 1)


# The menu entry as installed, for this build's program.
ENTRY_TEMPLATE = Path(__file__).resolve().parents[2] / "data" / f"{harness.APP_ID}.desktop.in"
# What a dock does with a right-click item of a D-Bus activatable entry: GIO
# sends the application's action of the same id over the session bus.
LAUNCH_ACTION = """
import sys
from gi.repository import Gio
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
print(" ".join(info.list_actions()))
if sys.argv[2] in info.list_actions():
    info.launch_action(sys.argv[2], None)
    # Sent before this process ends.
    Gio.bus_get_sync(Gio.BusType.SESSION, None).flush_sync(None)
"""


class DesktopActions(unittest.TestCase):
    def test_show_focus_and_quit_from_the_menu_entry(self):
        folder = Path(tempfile.mkdtemp(dir=harness.SESSION.dir))
        entry = folder / f"{harness.APP_ID}.desktop"
        entry.write_text(ENTRY_TEMPLATE.read_text().replace("@PELLIX_PROGRAM@", str(harness.BINARY)))
        app = App()
        self.addCleanup(app.stop)
        app.wait_page_ready()
        wait_for(lambda: app.mapped("main") and app.window_id("splash") is None, 15, what="bar revealed")

        def action(name):
            done = subprocess.run(["/usr/bin/python3", "-c", LAUNCH_ACTION, str(entry), name], env=app.env,
                                  capture_output=True, text=True, timeout=20)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stdout.split(), ["show", "focus", "quit"])
        self.assertEqual(app.invoke("minimize_window"), ("ok", None))
        wait_for(lambda: not app.mapped("main"), 5, what="bar hidden")
        action("show")
        wait_for(lambda: app.mapped("main"), 5, what="bar shown by the show action")
        app.js("document.getElementById('search-input').blur(); return 1")
        action("focus")
        wait_for(lambda: app.js("return document.activeElement === document.getElementById('search-input')"), 5,
                 what="the search field given the keyboard by the focus action")
        action("quit")
        self.assertEqual(app.wait_exit(10), 0)


class NoTray(unittest.TestCase):
    def test_first_minimise_tells_the_way_back(self):
        # A session bus of its own, where nobody shows tray icons.
        address, bus = harness.private_bus()
        with start(env={"DBUS_SESSION_BUS_ADDRESS": address}) as app:
            self.assertEqual(app.invoke("tray_available"), ("ok", False))
            app.js("document.getElementById('minimize-btn').click(); return 1")
            toast = wait_for(lambda: app.js("const t = document.getElementById('toast');"
                                            " return t.className === 'toast ok' && t.textContent"), 5,
                             what="the toast")
            self.assertIn("pellix-toolbar --show", toast)
            self.assertIn("zone de notification", toast)
            wait_for(lambda: not app.mapped("main"), 10, what="bar hidden after the message")
            # The way back: start it again.
            self.assertEqual(app.launch().returncode, 0)
            wait_for(lambda: app.mapped("main"), 5, what="bar back")

            # The session bus goes away: the bar stays, and still works.
            bus.terminate()
            bus.wait(5)
            time.sleep(1)
            self.assertIsNone(app.proc.poll(), "the program outlives its session bus")
            self.assertTrue(app.mapped("main"))
            self.assertEqual(app.invoke("minimize_window"), ("ok", None))
            wait_for(lambda: not app.mapped("main"), 5, what="bar hidden without a bus")


class StartAtLogin(unittest.TestCase):
    def test_switch_writes_and_removes_the_autostart_entry(self):
        with start() as app:
            entry = app.home / "config" / "autostart" / "org.pellix.Toolbar.desktop"
            # A first start turns it on.
            wait_for(entry.exists, 10, what="autostart entry written")
            text = entry.read_text()
            self.assertIn(f"Exec={harness.BINARY} --autostart\n", text)
            self.assertIn(f"TryExec={harness.BINARY}\n", text)
            self.assertIn("X-GNOME-Autostart-enabled=true\n", text)
            app.js("const box = document.getElementById('autostart-enable'); box.checked = false;"
                   " box.dispatchEvent(new Event('change')); return 1")
            wait_for(lambda: not entry.exists(), 5, what="autostart entry removed")
            self.assertEqual(app.invoke("get_autostart"), ("ok", False))
            app.send("await window.__PELLIX__.invoke('close_window')")
            self.assertEqual(app.wait_exit(10), 0)
        # Turned back on from the desktop's side: the next start shows it and keeps it.
        entry.write_text(text)
        with start(home=app.home) as again:
            wait_for(lambda: again.js("return document.getElementById('autostart-enable').checked"), 5,
                     what="switch shows the desktop's state")
            self.assertEqual(again.js("return localStorage.getItem('pb-autostart')"), "on")
            self.assertEqual(entry.read_text(), text)

    def test_a_refused_change_shows_in_the_switch_and_says_why(self):
        # A file where the autostart folder goes: nobody, root included, can
        # write an entry in it. System texts in English, to compare them.
        home = Path(tempfile.mkdtemp(prefix="home-", dir=harness.SESSION.dir))
        (home / "config").mkdir()
        (home / "config" / "autostart").write_text("not a folder")
        box = "document.getElementById('autostart-enable')"
        # An English desktop (C): the page speaks English too, not the French the other tests get.
        with start(home=home, env={"LC_ALL": "C.UTF-8", "LANGUAGE": ""}) as app:
            # The first start's request failed: what the desktop does is recorded, silently.
            wait_for(lambda: app.js("return localStorage.getItem('pb-autostart')") == "off", 10,
                     what="the first start's state recorded")
            self.assertFalse(app.js(f"return {box}.checked"))
            self.assertEqual(app.js("return document.getElementById('toast').className"), "toast hidden")

            app.js(f"{box}.checked = true; {box}.dispatchEvent(new Event('change')); return 1")
            wait_for(lambda: app.js("return document.getElementById('toast').className") == "toast ko", 5,
                     what="the refusal's toast")
            # The refusal is coded io: the page's English text for it.
            self.assertEqual(app.js("return document.getElementById('toast').textContent"),
                             "Could not change starting at login: a settings file could not be read or written")
            # The host's own words, the system's reason, stay on the wire for logs.
            failure = app.failure("set_autostart", {"enabled": True})
            self.assertEqual(failure["code"], "io")
            self.assertEqual(failure["message"], f"{os.strerror(errno.ENOTDIR)} ({home / 'config' / 'autostart'})")
            self.assertFalse(app.js(f"return {box}.checked"), "the switch shows what the host did")
            self.assertEqual(app.js("return localStorage.getItem('pb-autostart')"), "off")
            self.assertEqual((home / "config" / "autostart").read_text(), "not a folder")


if __name__ == "__main__":
    unittest.main()
