"""Files that anyone on the desktop may have put where the bar looks: a
desktop entry whose file name is not UTF-8, FIFOs and a huge file where
files are expected, icons that are FIFOs or huge in pixels, a session
without the shared MIME database. The bar stays alive and keeps answering."""
import os
import struct
import unittest
import zlib
from pathlib import Path

import harness
from harness import App, wait_for
from test_launcher import RECORDER, entry, fresh_home, solid_png


def huge_png(side):
    """A valid grey PNG of one bit per pixel: `side`² pixels in a few hundred KB."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    packer = zlib.compressobj(9)
    row = b"\0" * (1 + (side + 7) // 8)
    idat = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0))
            + chunk(b"IDAT", idat) + chunk(b"IEND", b""))



class HostileFiles(unittest.TestCase):
    def test_a_file_name_that_is_not_utf8_does_not_end_the_bar(self):
        home, apps, env = fresh_home()
        # Latin-1, as an old archive or a copy from another system leaves it.
        with open(os.fsencode(apps) + b"/caf\xe9.desktop", "w") as f:
            f.write(entry("Cafe Latin1", "true"))
        (apps / "cafe-utf8.desktop").write_text(entry("Cafe Utf8", "true"))
        app = App(home=home, env=env)
        self.addCleanup(app.stop)
        app.wait_page_ready(timeout=30)
        wait_for(lambda: app.mapped("main") and app.window_id("splash") is None, 25, what="bar revealed")
        app.click("#search-input")
        harness.SESSION.x("xdotool", "type", "--delay", "40", "ca")
        wait_for(lambda: app.js("return Array.from(document.querySelectorAll('#search-history .app-item-name'))"
                                ".map(e => e.textContent)") == ["Cafe Utf8"], 10, what="the list")
        # What typing asked: valid JSON, without the entry whose name the
        # page could not send back.
        answer = app.invoke("search_apps", {"query": "ca"})
        self.assertEqual(answer[0], "ok", answer)
        self.assertEqual([row["id"] for row in answer[1]["apps"]], ["cafe-utf8.desktop"])
        self.assertEqual(app.invoke("find_app", {"appName": "cafe-utf8.desktop"}),
                         ("ok", {"id": "cafe-utf8.desktop", "name": "Cafe Utf8"}))
        self.assertIsNone(app.proc.poll(), "the bar is alive")
        self.assertEqual(app.invoke("get_config")[0], "ok")

    def test_fifos_where_settings_are_read_block_nothing(self):
        home, _, env = fresh_home()
        autostart = home / "config" / "autostart"
        autostart.mkdir(parents=True)
        os.mkfifo(autostart / "org.pellix.Toolbar.desktop")
        os.mkfifo(home / "config" / "xdg-terminals.list")
        os.mkfifo(home / "config" / "kdeglobals")
        app = App(home=home, env={**env, "XDG_CURRENT_DESKTOP": "KDE"})
        self.addCleanup(app.stop)
        app.wait_page_ready(timeout=30)
        wait_for(lambda: app.mapped("main"), 25, what="bar revealed")
        # The page turned start at login on at its start, which put a file in
        # the FIFO's place; reading the FIFO before that did not block.
        self.assertEqual(app.invoke("get_autostart"), ("ok", True))
        # The terminal's role reads the desktop's terminal settings.
        self.assertEqual(app.failure("open_app", {"appName": "cmd.exe"})["code"], "app_not_found")
        # The command line reaches the running bar and is answered.
        done = app.launch("--quit", timeout=20)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(app.wait_exit(10), 0)

    def test_fifos_and_a_huge_entry_among_the_applications_leave_the_list_and_buttons_working(self):
        # GIO's own scan opened the FIFOs for ever, with its lock held, and
        # read the huge file whole (4.6 s and 1.1 GB for the first search).
        home, apps, env = fresh_home()
        log = home / "launched.log"
        (home / "bin").mkdir()
        for program in ("pellix-calc", "pellix-edit", "pellix-files"):
            (home / "bin" / program).write_text(RECORDER.format(log=log))
            (home / "bin" / program).chmod(0o755)
        (apps / "pellix-calc.desktop").write_text(entry("Pellix Calc", "pellix-calc", "Categories=Utility;Calculator;"))
        (apps / "pellix-edit.desktop").write_text(entry("Pellix Edit", "pellix-edit %F", "MimeType=text/plain;",
                                                        "Categories=Utility;TextEditor;"))
        (apps / "pellix-files.desktop").write_text(entry("Pellix Files", "pellix-files %U", "MimeType=inode/directory;"))
        os.mkfifo(apps / "x.desktop")
        (home / "config").mkdir()
        os.mkfifo(home / "config" / "mimeapps.list")
        # 200 MiB, almost all of it a hole: made at once.
        with open(apps / "pellix-huge.desktop", "w") as f:
            f.write(entry("Pellix Huge", "pellix-calc", "Comment=hug" + "e" * 1000))
            f.truncate(200 << 20)
        app = App(home=home, env=env)
        self.addCleanup(app.stop)
        app.wait_page_ready(timeout=30)
        wait_for(lambda: app.mapped("main") and app.window_id("splash") is None, 25, what="bar revealed")
        # Typed as the user types: the list answers, without the huge entry.
        app.click("#search-input")
        harness.SESSION.x("xdotool", "type", "--delay", "40", "pellix")
        wait_for(lambda: app.js("return Array.from(document.querySelectorAll('#search-history .app-item-name'))"
                                ".map(e => e.textContent)") == ["Pellix Calc", "Pellix Edit", "Pellix Files"], 15,
                 what="the list")
        self.assertEqual(app.invoke("search_apps", {"query": "hug"}), ("ok", {"apps": [], "reading": False}))
        # The program buttons: the calculator by its category, the text
        # editor and the file manager as the handlers of their types with
        # mimeapps.list a FIFO; the file manager handed the home folder.
        self.assertEqual(app.invoke("find_app", {"appName": "notepad.exe"}),
                         ("ok", {"id": "pellix-edit.desktop", "name": "Pellix Edit"}))
        expected = (("calc.exe", "pellix-calc", []), ("notepad.exe", "pellix-edit", []),
                    ("explorer.exe", "pellix-files", [str(home)]))
        for count, (button, program, args) in enumerate(expected, 1):
            app.click(f'.app-btn[data-app="{button}"]')
            wait_for(lambda: log.exists() and log.read_text().splitlines().count("end") >= count, 10,
                     what=f"{program} started")
            lines = log.read_text().splitlines()
            start = [i for i, line in enumerate(lines) if line.startswith("program ")][count - 1]
            run = lines[start:lines.index("end", start)]
            self.assertEqual((run[0], [line[4:] for line in run if line.startswith("arg ")]), (f"program {program}", args))
            # Started by hand, as GIO would: in a session of its own, none of our variables.
            facts = dict(line.split(" ", 1) for line in run if line.startswith(("pid ", "sid ", "cwd ")))
            self.assertEqual((facts["sid"], facts["cwd"]), (facts["pid"], str(home)))
            self.assertEqual([line for line in run if line.startswith("env ")], [])
        self.assertIsNone(app.proc.poll(), "the bar is alive")

    def test_icons_that_are_fifos_or_huge_give_the_generic_icon(self):
        home, apps, env = fresh_home()
        os.mkfifo(home / "icon-fifo.png")
        (home / "huge.png").write_bytes(huge_png(30000))
        (home / "good.png").write_bytes(solid_png(48, (224, 69, 123)))
        (apps / "pellix-fifo-icon.desktop").write_text(entry("Pellix Fifo Icon", "true", f"Icon={home}/icon-fifo.png"))
        (apps / "pellix-huge-icon.desktop").write_text(entry("Pellix Huge Icon", "true", f"Icon={home}/huge.png"))
        (apps / "pellix-good-icon.desktop").write_text(entry("Pellix Good Icon", "true", f"Icon={home}/good.png"))
        app = App(home=home, env=env)
        self.addCleanup(app.stop)
        app.wait_page_ready(timeout=30)
        rows = app.invoke("search_apps", {"query": "pellix"})
        self.assertEqual(sorted(row["id"] for row in rows[1]["apps"]),
                         ["pellix-fifo-icon.desktop", "pellix-good-icon.desktop", "pellix-huge-icon.desktop"])
        # As the list draws its rows: every icon asked at once.
        icons = app.js("""
            const ids = ["pellix-fifo-icon.desktop", "pellix-huge-icon.desktop", "pellix-good-icon.desktop"];
            return await Promise.all(ids.map((id) => window.__PELLIX__.invoke("app_icon", {appName: id})
                .then((icon) => icon.slice(0, 22), (err) => err.code)));""", timeout=20)
        missing = "icon_not_found"
        self.assertEqual(icons, [missing, missing, "data:image/png;base64,"])
        self.assertEqual(app.invoke("get_config")[0], "ok")

    def test_what_the_list_offers_starts_with_its_icon(self):
        home, apps, env = fresh_home()
        log = home / "started.log"
        (home / "good.png").write_bytes(solid_png(48, (32, 128, 240)))
        ids = {"org.gnome.Epiphany.WebApp_0123456789abcdef0123456789abcdef01234567.desktop": "Pellix Web Notes",
               "com.google.Chrome.flextop.chrome-abcdefghijklmnopabcdefghijklmnop-Default.desktop": "Pellix Chat",
               "Tom's Game.desktop": "Pellix Game"}
        for id, name in ids.items():
            (apps / id).write_text(entry(name, f"sh -c 'echo {len(name)} >> {log}'", f"Icon={home}/good.png"))
        app = App(home=home, env=env)
        self.addCleanup(app.stop)
        app.wait_page_ready(timeout=30)
        rows = app.invoke("search_apps", {"query": "pellix"})[1]["apps"]
        self.assertEqual(sorted(row["id"] for row in rows), sorted(ids))
        for count, row in enumerate(rows, 1):
            with self.subTest(id=row["id"]):
                icon = app.invoke("app_icon", {"appName": row["id"]})
                self.assertEqual((icon[0], icon[1][:22]), ("ok", "data:image/png;base64,"))
                self.assertEqual(app.invoke("open_app", {"appName": row["id"]}), ("ok", None))
                wait_for(lambda: log.exists() and len(log.read_text().split()) >= count, 10, what="started")
        self.assertEqual(sorted(log.read_text().split()), sorted(str(len(name)) for name in ids.values()))

    def test_a_session_without_the_mime_database_still_starts_with_its_icon(self):
        home, _, env = fresh_home(system_data=())
        app = App(home=home, env=env)
        self.addCleanup(app.stop)
        wait_for(lambda: app.mapped("main") or app.proc.poll() is not None, 25, what="bar revealed")
        self.assertIsNone(app.proc.poll(), "still running")
        icon = harness.SESSION.x("xprop", "-id", app.geometry("main")["id"], "_NET_WM_ICON").stdout
        self.assertIn("Icon (32 x 32)", icon)


if __name__ == "__main__":
    unittest.main()
