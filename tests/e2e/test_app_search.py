"""The search list's applications learn from use and reach desktop actions:
fixture entries whose programs are the launcher tests' recorder, a bar of
their own, its usage record in a fresh state folder."""
import json
import unittest

import harness
from harness import App, wait_for
from test_launcher import RECORDER, LauncherCase, entry, fresh_home


def start_bar(cleanup):
    """A browser with desktop actions and two rivals for the same letters."""
    home, apps, data_dirs = fresh_home()
    log = home / "launched.log"
    bin_dir = home / "bin"
    bin_dir.mkdir()
    for program in ("pellix-browser", "pellix-skate", "pellix-skein"):
        (bin_dir / program).write_text(RECORDER.format(log=log))
        (bin_dir / program).chmod(0o755)
    (apps / "pellix-browser.desktop").write_text(entry(
        "Pellix Browser", "pellix-browser %u", "GenericName=Web Browser", "Actions=new-window;new-private-window;",
        "", "[Desktop Action new-window]", "Name=New Window", "Exec=pellix-browser --new-window %u",
        "", "[Desktop Action new-private-window]", "Name=New Private Window",
        "Exec=pellix-browser --private-window %u"))
    (apps / "org.example.Skate.desktop").write_text(entry("Skate Pad", "pellix-skate"))
    (apps / "org.example.Skein.desktop").write_text(entry("Skein Pad", "pellix-skein"))
    state = home / "state"
    app = App(home=home, env={**data_dirs, "XDG_CURRENT_DESKTOP": "", "XDG_STATE_HOME": str(state)})
    cleanup(app.stop)
    app.wait_page_ready()
    wait_for(lambda: app.mapped("main"), 25, what="bar revealed")
    return app, log, state / "pellix-toolbar" / "launches.json"


class AppSearch(LauncherCase):
    def setUp(self):
        self.app, self.log, self.usage = start_bar(self.addCleanup)

    def rows(self, query):
        kind, answer = self.app.invoke("search_apps", {"query": query})
        self.assertEqual(kind, "ok", answer)
        return [(r["id"], r.get("action")) for r in answer["apps"]]

    def test_an_action_from_the_list_runs_its_own_command_line_cleanly(self):
        app = self.app
        scopes = self.start_systemd()
        bar_sid = open(f"/proc/{app.pid}/stat").read().rsplit(")", 1)[1].split()[3]
        app.click("#search-input")
        harness.SESSION.x("xdotool", "type", "--delay", "40", "private")
        names = "return Array.from(document.querySelectorAll('#search-history .app-item-name')).map(e => e.textContent)"
        wait_for(lambda: app.js(names) == ["Pellix Browser — New Private Window"], 10, what="the action in the list")
        harness.SESSION.x("xdotool", "key", "Down", "Return")
        wait_for(lambda: len(self.launches()) == 1, 10, what="the action started")
        run = self.launches()[0]
        self.assertEqual((run["program"], run["args"], run["cwd"]), ("pellix-browser", ["--private-window"], str(app.home)))
        # The same clean start as a program: a session and a scope of its own, none of our variables.
        self.assertEqual(run["sid"], run["pid"])
        self.assertNotEqual(run["sid"], bar_sid)
        self.assertEqual(run["env"], [])
        wait_for(lambda: len(scopes()) >= 1, 5, what="the action's scope")
        unit, mode, pids, _ = scopes()[0]
        self.assertEqual((unit, pids), (f"app-pellix-pellix\\x2dbrowser-{run['pid']}.scope", run["pid"]))
        # Counted for its program.
        wait_for(lambda: self.usage.exists(), 5, what="the usage record")
        record = json.loads(self.usage.read_text())
        self.assertEqual([(r["id"], r["count"]) for r in record["launches"]], [("pellix-browser.desktop", 1)])
        self.assertEqual(app.opened(), [])

    def test_three_launches_move_an_entry_above_its_rival(self):
        app = self.app
        skate, skein = ("org.example.Skate.desktop", None), ("org.example.Skein.desktop", None)
        self.assertEqual(self.rows("sk"), [skate, skein], "equal matches: the first name first")
        for count in range(1, 4):
            self.assertEqual(app.invoke("launch_app", {"id": skein[0], "action": ""}), ("ok", None))
            wait_for(lambda: len(self.launches()) == count, 10, what=f"launch {count}")
        self.assertEqual([r["program"] for r in self.launches()], ["pellix-skein"] * 3)
        wait_for(lambda: self.rows("sk") == [skein, skate], 5, what="the used entry first")
        # The record survives the bar: a new run ranks the same.
        app.stop()
        again = App(home=app.home, env={k: app.env[k] for k in ("XDG_DATA_DIRS", "XDG_STATE_HOME", "XDG_CURRENT_DESKTOP")})
        self.addCleanup(again.stop)
        again.wait_page_ready()
        self.app = again
        self.assertEqual(self.rows("sk"), [skein, skate])

    def test_rows_start_only_by_identity(self):
        app = self.app
        for args, code in [({"id": "Skein Pad", "action": ""}, "bad_app_name"),
                           ({"id": "pellix-skein", "action": ""}, "bad_app_name"),
                           ({"id": "pellix-browser.desktop", "action": "new-tab"}, "app_not_found"),
                           ({"id": "pellix-browser.desktop", "action": "a;b"}, "bad_argument")]:
            with self.subTest(args=args):
                self.assertEqual(app.failure("launch_app", args)["code"], code)
        self.assertEqual(self.launches(), [])
        self.assertFalse(self.usage.exists())


if __name__ == "__main__":
    unittest.main()
