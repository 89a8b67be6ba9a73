"""What a hostile page, a dying web process, a broken desktop or a signal
does to the running bar: it comes back, or it ends tidily."""
import json
import os
import signal
import socket
import subprocess
import time
import unittest
from pathlib import Path

import harness
from harness import App, wait_for

IDENTIFIER = "org.pellix.Toolbar"


def tray_icons(app):
    folder = Path(app.env["XDG_RUNTIME_DIR"]) / IDENTIFIER
    return sorted(folder.glob("tray-*.png")) if folder.exists() else []


def tray_registrations():
    """How many tray items the session's watcher has seen registered."""
    return len([line for line in harness.SESSION.tray_log.read_text().splitlines() if line != "READY"])


class Resilience(unittest.TestCase):
    def test_signals_end_like_quit(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                before = tray_registrations()
                with App() as app:
                    app.wait_page_ready()
                    wait_for(lambda: tray_registrations() > before, 15, what="tray item registered")
                    os.kill(app.pid, sig)
                    self.assertEqual(app.wait_exit(10), 0)
                    # The tray's icon is a themed one, named: no picture file is written, so none is left.
                    self.assertEqual(tray_icons(app), [])

    def test_without_a_runtime_folder_the_bar_runs_with_its_tray(self):
        home = Path(harness.SESSION.dir) / f"home-noruntime-{time.monotonic_ns()}"
        (home / "runtime").mkdir(parents=True)
        # A file where the program's runtime folder should be (permissions
        # would not stop a root test): the tray's icon, named from the
        # icon theme, needs no file there.
        (home / "runtime" / IDENTIFIER).write_text("")
        before = tray_registrations()
        with App(home=home) as app:
            app.wait_page_ready(30)
            self.assertEqual(app.invoke("get_config")[0], "ok")
            wait_for(lambda: (g := app.geometry("main")) and g["mapped"], 25, what="bar revealed")
            time.sleep(1)
            self.assertIsNone(app.proc.poll(), "the program keeps running")
            app.send("await window.__PELLIX__.invoke('close_window')")
            self.assertEqual(app.wait_exit(10), 0)
            self.assertGreater(tray_registrations(), before, "the tray was registered")
            errors = app.proc.stderr.read()
            self.assertEqual(sum("zone de notification" in line for line in errors.splitlines()), 0, errors)

    def test_a_killed_web_process_brings_the_page_back(self):
        with App() as app:
            app.wait_page_ready()
            app.js("localStorage.setItem('pb-theme', 'light'); return 1")
            wait_for(lambda: (g := app.geometry("main")) and g["mapped"], 25, what="bar revealed")
            for round in range(2):
                # The second time the user has hidden the bar: the page comes back, the bar stays hidden.
                hidden = round == 1
                if hidden:
                    self.assertEqual(app.invoke("minimize_window"), ("ok", None))
                    wait_for(lambda: not app.mapped("main"), 5, what="bar hidden")
                for pid in harness.web_processes(app):
                    os.kill(pid, signal.SIGKILL)
                # The automation socket's answers come from the page: wait for the new one.
                wait_for(lambda: App._try(lambda: app.js(
                    "return document.readyState === 'complete' && !!window.__PELLIX__"
                    " && document.documentElement.getAttribute('data-theme') === 'light'")), 20,
                         what=f"page back after kill {round + 1}")
                self.assertEqual(app.invoke("get_config")[0], "ok")
                # The page asks bar_ready a moment after it is complete: room for a wrong reveal to show.
                time.sleep(2)
                self.assertEqual(app.mapped("main"), not hidden, f"after kill {round + 1}")
            self.assertIsNone(app.proc.poll())
            # Past three deaths in a minute the program gives up, with one line.
            for _ in range(3):
                pids = wait_for(lambda: harness.web_processes(app), 20, what="a web process")
                for pid in pids:
                    os.kill(pid, signal.SIGKILL)
                if app.wait_exit(3) is not None:
                    break
            self.assertEqual(app.wait_exit(20), 1)
            errors = app.proc.stderr.read()
            self.assertEqual(sum("trop souvent" in line for line in errors.splitlines()), 1, errors)

    def test_leftovers_of_earlier_runs_go_and_a_run_leaves_none(self):
        home = Path(harness.SESSION.dir) / f"home-leftovers-{time.monotonic_ns()}"
        config = home / "config" / IDENTIFIER
        config.mkdir(parents=True)
        (home / "runtime").mkdir(mode=0o700)
        # What a run killed in the middle of a position write leaves: its process is gone.
        dead = subprocess.Popen(["true"])
        dead.wait()
        stale = config / f".bar_pos.txt.{dead.pid}.0.tmp"
        stale.write_text("12 34")
        # A file that the automation variable names is never deleted: the run refuses it.
        precious = home / "precious.txt"
        precious.write_text("keep me")
        with App(home=home, env={"PELLIX_AUTOMATION_SOCKET": str(precious)}) as refused:
            self.assertEqual(refused.wait_exit(20), 1)
            self.assertIn("not a socket", refused.proc.stderr.read())
        self.assertEqual(precious.read_text(), "keep me")
        # A socket left by a run that ended (nobody listens) is replaced.
        leftover = socket.socket(socket.AF_UNIX)
        sock_path = home / "runtime" / "left-over.sock"
        leftover.bind(str(sock_path))
        leftover.close()
        with App(home=home, env={"PELLIX_AUTOMATION_SOCKET": str(sock_path)}) as app:
            app.socket_path = str(sock_path)
            app.wait_page_ready()
            wait_for(lambda: not stale.exists(), 10, what="the stale temporary file removed")
            app.send("await window.__PELLIX__.invoke('close_window')")
            self.assertEqual(app.wait_exit(10), 0)
        self.assertFalse(sock_path.exists(), "the automation socket is removed at exit")

    def test_hostile_bridge_messages_are_refused_and_the_bar_goes_on(self):
        with App() as app:
            app.wait_page_ready()
            # A refusal comes back as the bridge's error shape, {"code", "message"} as JSON text.
            post = ("try { await window.webkit.messageHandlers.pellix.postMessage(%s); return 'answered'; }"
                    " catch (e) { const text = String(e && e.message || e);"
                    " try { return JSON.parse(text).message; } catch (_) { return 'not the error shape: ' + text; } }")
            cases = [
                ("'[' .repeat(100000) + ']'.repeat(100000)", "message trop imbriqué"),
                ("JSON.stringify({token: 'x'.repeat(10), op: 'invoke', a: '\\ud800'})", "message illisible"),
                ("JSON.stringify({token: 42, op: 'invoke', cmd: 'get_config'})", "origine non autorisée"),
                ("JSON.stringify({op: 'invoke', cmd: 'get_config'})", "origine non autorisée"),
                ("'x'.repeat(5 * 1024 * 1024)", "message trop long"),
            ]
            for expression, expected in cases:
                with self.subTest(expected=expected):
                    self.assertTrue(app.js(post % expression).startswith(expected))
            # An unknown command is named back in part only.
            answer = app.invoke("x" * 100000)
            self.assertEqual(answer[0], "error")
            self.assertLess(len(answer[1]), 200)
            self.assertEqual(app.invoke("get_config")[0], "ok")

    def test_a_corrupt_store_still_gives_a_complete_bar(self):
        with App() as first:
            first.wait_page_ready()
            first.js("localStorage.setItem('pb-custom-engines', %s);"
                     "localStorage.setItem('pb-custom-apps', %s); return 1" % (
                         json.dumps(json.dumps([{"toString": 1}, {"id": 7, "name": "Wiki", "url": "https://w/{q}"}])),
                         json.dumps(json.dumps([{"id": 1, "name": {"toString": 1}, "app": "calc"}]))))
            time.sleep(2)
            first.send("await window.__PELLIX__.invoke('close_window')")
            self.assertEqual(first.wait_exit(10), 0)
        with App(home=first.home) as second:
            second.wait_page_ready()
            wait_for(lambda: second.js("return document.querySelectorAll('#site-menu [data-site=\"custom:7\"]').length")
                     == 1, 10, what="the readable engine drawn")
            second.js("document.getElementById('settings-btn').click(); return 1")
            wait_for(lambda: second.js("return !document.getElementById('settings-modal').classList.contains('hidden')"),
                     10, what="settings panel open")


if __name__ == "__main__":
    unittest.main()
