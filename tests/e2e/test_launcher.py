"""Program buttons and a custom shortcut start installed desktop entries:
fixture entries whose program is a recorder script that writes down how it
was started (arguments, folder, session, environment). The run sees no
application of the machine: its XDG data folders hold only the fixtures."""
import base64
import json
import os
import struct
import tempfile
import unittest
import zlib
from pathlib import Path

import harness
from harness import App, wait_for

RECORDER = """#!/bin/sh
{{
  printf 'program %s\\n' "$(basename "$0")"
  for a in "$@"; do printf 'arg %s\\n' "$a"; done
  printf 'cwd %s\\n' "$(pwd)"
  printf 'pid %s\\n' "$$"
  printf 'sid %s\\n' "$(cut -d' ' -f6 /proc/$$/stat)"
  env | grep -E '^(PELLIX_|DESKTOP_AUTOSTART_ID=|DESKTOP_STARTUP_ID=|XDG_ACTIVATION_TOKEN=|Malloc=|GDK_GL=)' | sed 's/^/env /'
  printf 'end\\n'
}} >> "{log}"
"""

# The startup id and activation token the bar itself is started with.
STALE_ID = "pellix-bar-own-start_TIME0"

# Shared data the page's toolkit needs; applications are deliberately not among them.
SYSTEM_DATA = ("glib-2.0", "mime", "icons", "themes", "fonts", "X11")


def fresh_home(system_data=SYSTEM_DATA):
    """A home whose XDG data folders hold no application of the machine."""
    home = Path(tempfile.mkdtemp(prefix="home-", dir=harness.SESSION.dir))
    system = home / "system"
    system.mkdir()
    for name in system_data:
        if os.path.exists(f"/usr/share/{name}"):
            (system / name).symlink_to(f"/usr/share/{name}")
    apps = home / "data" / "applications"
    apps.mkdir(parents=True)
    return home, apps, {"XDG_DATA_DIRS": str(system)}


def gl_driver_mappings(pid):
    """The GL driver's files mapped by a process (the DRI driver and the LLVM it links)."""
    return {line.split()[-1] for line in Path(f"/proc/{pid}/maps").read_text().splitlines()
            if "_dri.so" in line or "libLLVM" in line}


def solid_png(size, rgb):
    """A PNG of one colour, so that an answered icon can be traced to its file."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(rgb) * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def png_facts(data):
    """(width, height, first pixel as RGB) of a PNG; the first pixel needs no unfiltering."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", data[:8]
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    idat, pos = b"", 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(idat)
    assert depth == 8 and colour in (2, 6), (depth, colour)
    return width, height, tuple(raw[1:4])


def entry(name, program, *lines):
    return "\n".join(["[Desktop Entry]", "Type=Application", f"Name={name}", f"Exec={program}", *lines]) + "\n"


def start_bar(cleanup):
    """The fixture's applications and a bar that shows them, with one custom
    shortcut; `cleanup` is given what stops it. (bar, file of the recorded
    starts, the text editor's working folder)."""
    home, apps, data_dirs = fresh_home()
    log = home / "launched.log"
    bin_dir = home / "bin"
    bin_dir.mkdir()
    for program in ("pellix-calc", "pellix-term", "pellix-files", "pellix-edit", "pellix-sketch"):
        (bin_dir / program).write_text(RECORDER.format(log=log))
        (bin_dir / program).chmod(0o755)
    # Debian's terminal alternative, pointing at the fixture terminal.
    (bin_dir / "x-terminal-emulator").symlink_to(bin_dir / "pellix-term")
    icons = home / "data" / "icons" / "hicolor" / "48x48" / "apps"
    icons.mkdir(parents=True)
    (icons / "pellix-calc.png").write_bytes(solid_png(48, (224, 69, 123)))
    svg = home / "sketch.svg"
    svg.write_text('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">'
                   '<rect width="16" height="16" fill="#2080f0"/></svg>')
    edit_dir = home / "documents"
    edit_dir.mkdir()
    (apps / "pellix-calc.desktop").write_text(entry("Pellix Calc", "pellix-calc", "Icon=pellix-calc",
                                                    "Categories=Utility;Calculator;", "StartupNotify=true"))
    (apps / "pellix-term.desktop").write_text(entry("Pellix Term", "pellix-term", "Categories=System;TerminalEmulator;"))
    (apps / "pellix-files.desktop").write_text(entry("Pellix Files", "pellix-files %U", "MimeType=inode/directory;",
                                                     "Categories=System;FileManager;"))
    (apps / "pellix-edit.desktop").write_text(entry("Pellix Edit", "pellix-edit %F", f"Path={edit_dir}",
                                                    "MimeType=text/plain;", "Categories=Utility;TextEditor;"))
    (apps / "org.example.Sketch.desktop").write_text(entry("Sketch Pad", "pellix-sketch", f"Icon={svg}",
                                                           "Categories=Graphics;"))
    # What update-desktop-database writes on a real system.
    (apps / "mimeinfo.cache").write_text("[MIME Cache]\ninode/directory=pellix-files.desktop;\n"
                                         "text/plain=pellix-edit.desktop;\n")
    # A monitor the menus hide: taskmgr.exe must not start it.
    (apps / "pellix-monitor.desktop").write_text(entry("Pellix Monitor", "pellix-calc", "NoDisplay=true",
                                                       "Categories=System;Monitor;"))
    shortcut = [{"id": "1", "name": "Croquis", "app": "Sketch Pad", "enabled": True}]
    # The bar's own start: its session id, startup id and activation token.
    app = App(home=home, env={**data_dirs, "XDG_CURRENT_DESKTOP": "", "DESKTOP_AUTOSTART_ID": "pellix-test-session",
                              "DESKTOP_STARTUP_ID": STALE_ID, "XDG_ACTIVATION_TOKEN": STALE_ID})
    cleanup(app.stop)
    app.wait_page_ready()
    app.js("localStorage.setItem('pb-custom-apps', %s); location.reload(); return 1" % json.dumps(json.dumps(shortcut)))
    wait_for(lambda: app._try(lambda: app.js("return !!document.querySelector('.app-btn-custom')")), 15,
             what="the page with the custom shortcut")
    wait_for(lambda: app.mapped("main") and app.window_id("splash") is None, 25, what="bar revealed")
    return app, log, edit_dir


class LauncherCase(unittest.TestCase):
    """What the tests of program buttons share: `app`, `log` and `edit_dir` as start_bar() gives them."""

    def launches(self):
        """Each recorded start as a dict: program, args, cwd, pid, sid, env."""
        if not self.log.exists():
            return []
        runs, run = [], None
        for line in self.log.read_text().splitlines():
            key, _, value = line.partition(" ")
            if key == "program":
                run = {"program": value, "args": [], "env": []}
            elif key == "arg":
                run["args"].append(value)
            elif key == "env":
                run["env"].append(value)
            elif key == "end":
                runs.append(run)
            else:
                run[key] = value
        return runs

    def start_systemd(self):
        """The user's systemd for this test only; answers the list of scope requests."""
        log = self.app.home / "systemd.log"
        harness.stand_in(self, "systemd_stub.py", log)
        return lambda: [line.split() for line in log.read_text().splitlines()[1:]]



class DBusActions(unittest.TestCase):
    """Desktop actions of a program that runs them itself, asked over D-Bus."""

    def test_the_answer_is_the_programs_own(self):
        home, apps, data_dirs = fresh_home()
        # Its command line is there, as an installed program's is, and is never run.
        bin_dir = home / "bin"
        bin_dir.mkdir()
        (bin_dir / "pellix-ghost").write_text(RECORDER.format(log=home / "launched.log"))
        (bin_dir / "pellix-ghost").chmod(0o755)
        (apps / "org.example.Ghost.desktop").write_text(entry(
            "Ghost Notes", "pellix-ghost", "DBusActivatable=true", "Actions=new-note;",
            "", "[Desktop Action new-note]", "Name=New Note", "Exec=pellix-ghost --new-note"))
        # A bus of its own, which starts nothing: the program is there only while its stand-in runs.
        bus, _ = harness.private_bus()
        app = App(home=home, env={**data_dirs, "XDG_CURRENT_DESKTOP": "", "DBUS_SESSION_BUS_ADDRESS": bus})
        self.addCleanup(app.stop)
        app.wait_page_ready()
        args = {"id": "org.example.Ghost.desktop", "action": "new-note"}
        # Nobody owns the name, and the bus has no service to start for it.
        failure = app.failure("launch_app", args)
        self.assertEqual(failure["code"], "app_not_found", failure)
        self.assertIn("org.example.Ghost", failure["message"], "the message names the program")

        log = home / "ghost.log"
        running = harness.stand_in(self, "application_stub.py", log, "org.example.Ghost", "accept", bus=bus)
        self.assertEqual(app.invoke("launch_app", args), ("ok", None))
        calls = [line for line in log.read_text().splitlines() if line != "READY"]
        self.assertEqual(len(calls), 1)
        self.assertTrue(calls[0].startswith("ActivateAction new-note"), calls)
        running.terminate()
        running.wait(5)

        failing = home / "ghost-failing.log"
        harness.stand_in(self, "application_stub.py", failing, "org.example.Ghost", "fail", bus=bus)
        self.assertEqual(app.failure("launch_app", args)["code"], "launch_failed", "the program's own refusal")
        self.assertFalse((home / "launched.log").exists(), "the command line ran")
        self.assertIsNone(app.proc.poll())


class Launcher(LauncherCase):
    """Tests that start programs: a bar of their own each."""

    def setUp(self):
        self.app, self.log, self.edit_dir = start_bar(self.addCleanup)

    def test_buttons_and_a_shortcut_start_their_entries_cleanly(self):
        app = self.app
        scopes = self.start_systemd()
        bar_sid = Path(f"/proc/{app.pid}/stat").read_text().rsplit(")", 1)[1].split()[3]
        # The bar's web processes use the C library's allocator (Malloc=1) and
        # draw with GL, which the bar itself never loads (GDK_GL=disable, no EGL
        # driver); the programs it starts get the environment without either,
        # as the user had it.
        webkit = harness.web_processes(app)
        self.assertTrue(webkit)
        for pid in webkit:
            self.assertIn(b"Malloc=1", Path(f"/proc/{pid}/environ").read_bytes().split(b"\0"))
            self.assertTrue(gl_driver_mappings(pid))
        self.assertEqual(gl_driver_mappings(app.pid), set())
        expected = [
            # The one entry that asks for startup notification.
            ('.app-btn[data-app="calc.exe"]', "pellix-calc", [], str(app.home), True),
            ('.app-btn[data-app="cmd.exe"]', "pellix-term", [], str(app.home), False),
            # Handed the home folder; GIO gives a local folder as a path.
            ('.app-btn[data-app="explorer.exe"]', "pellix-files", [str(app.home)], str(app.home), False),
            ('.app-btn[data-app="notepad.exe"]', "pellix-edit", [], str(self.edit_dir), False),
            ('.app-btn-custom', "pellix-sketch", [], str(app.home), False),
        ]
        for count, (selector, program, args, cwd, notifies) in enumerate(expected, 1):
            with self.subTest(button=selector):
                app.click(selector)
                wait_for(lambda: len(self.launches()) >= count, 10, what=f"{program} started")
                run = self.launches()[count - 1]
                self.assertEqual((run["program"], run["args"], run["cwd"]), (program, args, cwd))
                # A session of its own, and none of our variables.
                self.assertEqual(run["sid"], run["pid"])
                self.assertNotEqual(run["sid"], bar_sid)
                start_ids = [v for v in run["env"] if v.startswith(("DESKTOP_STARTUP_ID=", "XDG_ACTIVATION_TOKEN="))]
                self.assertEqual([v for v in run["env"] if v not in start_ids], [])
                # Never the bar's own startup id: a fresh one where the entry asks for one.
                ids = {v.partition("=")[2] for v in start_ids}
                self.assertNotIn(STALE_ID, ids)
                if notifies:
                    self.assertEqual(len(ids), 1, start_ids)
                    self.assertIn("DESKTOP_STARTUP_ID", [v.partition("=")[0] for v in start_ids])
                else:
                    self.assertEqual(start_ids, [])
                # Each program goes into a scope of its own, named after its entry.
                wait_for(lambda: len(scopes()) >= count, 5, what=f"scope for {program}")
                unit, mode, pids, props = scopes()[count - 1]
                self.assertEqual((mode, pids, props), ("fail", run["pid"], "CollectMode,PIDs"))
                self.assertRegex(unit, r"^app-pellix-[A-Za-z0-9:_.\\]+-%s\.scope$" % run["pid"])
        self.assertEqual([s[0].split("-")[2] for s in scopes()],
                         ["pellix\\x2dcalc", "pellix\\x2dterm", "pellix\\x2dfiles", "pellix\\x2dedit", "org.example.Sketch"])
        self.assertEqual(app.opened(), [], "nothing went through xdg-open")

    def test_typed_letters_find_an_application_and_enter_starts_it(self):
        app = self.app
        app.click("#search-input")
        harness.SESSION.x("xdotool", "type", "--delay", "40", "sketch")
        wait_for(lambda: app.js("return Array.from(document.querySelectorAll('#search-history .app-item-name'))"
                                ".map(e => e.textContent)") == ["Sketch Pad"], 10, what="the application in the list")
        self.assertEqual(app.js("return document.querySelector('#search-history .history-head span').textContent"),
                         "Applications")
        harness.SESSION.x("xdotool", "key", "Down", "Return")
        wait_for(lambda: len(self.launches()) == 1, 10, what="the application started")
        self.assertEqual(self.launches()[0]["program"], "pellix-sketch")
        self.assertEqual(app.js("return document.getElementById('search-input').value"), "")
        self.assertIsNone(app.js("return localStorage.getItem('pb-history')"), "launching is not a search")
        self.assertEqual(app.opened(), [], "no web search either")
        # Enter with nothing highlighted still searches the web.
        app.click("#search-input")
        harness.SESSION.x("xdotool", "type", "--delay", "40", "pellix")
        wait_for(lambda: app.js("return document.querySelectorAll('#search-history .app-item').length") > 0, 10,
                 what="fixture applications listed")
        harness.SESSION.x("xdotool", "key", "Return")
        wait_for(lambda: any("pellix" in u for u in app.opened()), 10, what="the web search")
        self.assertEqual(len(self.launches()), 1)

    def test_forgetting_the_programs_used_from_the_settings_empties_the_record(self):
        app = self.app
        usage = app.home / ".local" / "state" / "pellix-toolbar" / "launches.json"
        ids = lambda: [(r["id"], r["count"]) for r in json.loads(usage.read_text())["launches"]]  # noqa: E731
        app.click('.app-btn[data-app="calc.exe"]')
        app.click('.app-btn[data-app="calc.exe"]')
        wait_for(lambda: usage.exists() and ids() == [("pellix-calc.desktop", 2)], 10, what="two launches counted")
        app.click("#settings-btn")
        app.js("document.getElementById('forget-usage-btn').scrollIntoView({block: 'center'}); return 1")
        app.click("#forget-usage-btn")
        toast = "return [document.getElementById('toast').className, document.getElementById('toast').textContent]"
        wait_for(lambda: app.js(toast) == ["toast ok", "Les programmes utilisés sont oubliés."], 10,
                 what=f"the confirmation, {app.js(toast)}")
        self.assertFalse(usage.exists())
        settings_shot(app, "settings-forgotten-fr", scroll=False)
        app.click("#modal-close")
        wait_for(lambda: (app.geometry("main") or {}).get("height", 0) < 100, 10, what="the bar back from the settings")
        # The toast lies over the middle of the bar while it shows.
        wait_for(lambda: app.js(toast)[0] == "toast hidden", 10, what="the toast gone")
        # Counting starts again from nothing: the old counts do not come back from memory.
        app.click('.app-btn[data-app="calc.exe"]')
        wait_for(lambda: usage.exists() and ids() == [("pellix-calc.desktop", 1)], 10,
                 what=f"one launch counted, {usage.exists() and ids()}")


class LauncherReading(LauncherCase):
    """Tests that start nothing and change nothing the other reads: one bar for them all."""

    @classmethod
    def setUpClass(cls):
        cls.app, cls.log, cls.edit_dir = start_bar(cls.addClassCleanup)

    def test_a_program_installed_nowhere_is_dimmed_and_its_click_says_so(self):
        app = self.app
        self.assertEqual(app.failure("open_app", {"appName": "taskmgr.exe"})["code"], "app_not_found")
        self.assertEqual(app.failure("open_app", {"appName": "pellix-calc -e sh"})["code"], "app_not_found")
        self.assertEqual(app.failure("open_app", {"appName": "Pellix Monitor"})["code"], "app_not_found")
        self.assertEqual(app.failure("open_app", {"appName": "/usr/bin/pellix-calc"})["code"], "bad_app_name")
        button = '.app-btn[data-app="taskmgr.exe"]'
        wait_for(lambda: app.js("return document.querySelector(%s).classList.contains('app-missing')" % json.dumps(button)),
                 5, what="taskmgr dimmed")
        self.assertEqual(app.js("return document.querySelector(%s).title" % json.dumps(button)),
                         "Gestionnaire des tâches — Programme non installé")
        self.assertFalse(app.js("return document.querySelector('.app-btn[data-app=\"calc.exe\"]').classList.contains('app-missing')"))
        app.click(button)
        wait_for(lambda: "programme introuvable" in app.js("return document.getElementById('toast').textContent"), 5,
                 what="toast")
        self.assertEqual(self.launches(), [])

    def test_icons_are_the_entries_own_drawn_at_32_px(self):
        app = self.app
        kind, url = app.invoke("app_icon", {"appName": "calc.exe"})
        self.assertEqual(kind, "ok", url)
        self.assertTrue(url.startswith("data:image/png;base64,"), url[:40])
        self.assertEqual(png_facts(base64.b64decode(url.split(",", 1)[1])), (32, 32, (224, 69, 123)))
        # An SVG named by its path, drawn to the same size.
        kind, url = app.invoke("app_icon", {"appName": "Sketch Pad"})
        self.assertEqual(kind, "ok", url)
        self.assertEqual(png_facts(base64.b64decode(url.split(",", 1)[1])), (32, 32, (32, 128, 240)))
        # An entry without an icon, and a name that resolves to nothing.
        self.assertEqual(app.failure("app_icon", {"appName": "cmd.exe"})["code"], "icon_not_found")
        self.assertEqual(app.failure("app_icon", {"appName": "taskmgr.exe"})["code"], "icon_not_found")
        # The bar's own calculator button shows it.
        wait_for(lambda: app.js("const i = document.querySelector('.app-btn[data-app=\"calc.exe\"] img');"
                                " return !!i && i.complete && i.naturalWidth === 32"), 5, what="calc icon in the bar")

    def test_the_settings_list_shows_what_each_button_starts_on_this_desktop(self):
        app = self.app
        shown = ("return Array.from(document.querySelectorAll('#shortcut-list .shortcut-item.base'))"
                 ".map((b) => b.querySelector('.shortcut-app').textContent)")
        custom = "return document.querySelectorAll('#shortcut-list .shortcut-item:not(.base) .shortcut-input')[1]"
        app.click("#settings-btn")
        self.addCleanup(lambda: app.js("document.getElementById('modal-close').click(); return 1"))
        expected = ["Pellix Files", "Pellix Term", "Pellix Term", "Pellix Calc", "Pellix Edit", "Programme non installé"]
        wait_for(lambda: app.js(shown) == expected, 10, what=f"the list's programs, {app.js(shown)}")
        self.assertNotIn(".exe", app.js("return document.getElementById('shortcut-list').textContent"))
        self.assertEqual(app.js(custom + ".value"), "Sketch Pad", "the stored name stays in its field")
        self.assertEqual(app.js(custom + ".title"), "Sketch Pad")
        settings_shot(app, "settings-programs-fr")
        app.js("document.querySelector('.lang-card[data-lang=\"ar\"]').click(); return 1")
        self.addCleanup(lambda: app.js("document.querySelector('.lang-card[data-lang=\"fr\"]').click(); return 1"))
        wait_for(lambda: app.js(shown)[-1] == "البرنامج غير مثبت", 5, what=f"the note in Arabic, {app.js(shown)}")
        self.assertEqual(app.js(shown)[:5], expected[:5])
        settings_shot(app, "settings-programs-ar")


def settings_shot(app, name, scroll=True):
    """The settings panel (scrolled to the program list), when PELLIX_LAUNCHER_SHOTS names a folder."""
    folder = os.environ.get("PELLIX_LAUNCHER_SHOTS")
    if not folder:
        return
    if scroll:
        app.js("document.getElementById('section-shortcuts').scrollIntoView(); return 1")
    Path(folder).mkdir(parents=True, exist_ok=True)
    g = app.geometry("main")
    harness.SESSION.x("import", "-window", "root", "-crop", f"{g['width']}x{g['height']}+{g['x']}+{g['y']}",
                      str(Path(folder) / f"{name}.png"))


if __name__ == "__main__":
    unittest.main()
