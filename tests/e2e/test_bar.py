"""The bar used as a user would: dragging, panels, a search, a program
button, the weather chip and a setting kept across runs."""
import json
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

import harness
from harness import App, wait_for

SCREEN = (1920, 1080)


def xdo(*args):
    return harness.SESSION.x("xdotool", *args)


class Bar(unittest.TestCase):
    def start(self, **kwargs):
        app = App(**kwargs)
        self.addCleanup(app.stop)
        app.wait_page_ready()
        wait_for(lambda: (g := app.geometry("main")) and g["mapped"] and app.window_id("splash") is None, 25,
                 what="bar revealed")
        return app

    def center_of(self, app, selector):
        return app.center_of(selector)

    def click(self, app, selector):
        app.click(selector)

    def bar_geometry(self, app, expected, what):
        return wait_for(lambda: (g := app.geometry("main")) and (g["x"], g["y"], g["width"], g["height"]) == expected
                        and g, 5, what=f"{what}: {expected}, last {app.geometry('main')}")

    def test_drag_moves_the_bar_and_stores_its_place(self):
        app = self.start()
        start = self.bar_geometry(app, (0, 0, SCREEN[0] - 60, 64), "bar layout")
        x, y = self.center_of(app, ".drag-handle")
        harness.SESSION.pointer_to(x, y)
        xdo("mousedown", "1")
        for step in range(1, 21):
            harness.SESSION.pointer_to(x + 2 * step, y + 20 * step)
            time.sleep(0.02)
        xdo("mouseup", "1")
        moved = self.bar_geometry(app, (start["x"] + 40, start["y"] + 400, SCREEN[0] - 60, 64), "dragged")
        stored = Path(app.env["XDG_CONFIG_HOME"]) / "org.pellix.Toolbar" / "bar_pos.txt"
        wait_for(lambda: stored.exists() and stored.read_text() == f"{moved['x']} {moved['y']}", 5,
                 what="bar_pos.txt written")

    def test_panels_reshape_the_window_and_give_it_back(self):
        app = self.start()
        bar = self.bar_geometry(app, (0, 0, SCREEN[0] - 60, 64), "bar layout")
        self.click(app, "#settings-btn")
        self.bar_geometry(app, (600, 120, 720, 840), "settings panel")
        xdo("key", "Escape")
        self.bar_geometry(app, (bar["x"], bar["y"], bar["width"], 64), "back from settings")
        self.click(app, "#site-current")
        self.bar_geometry(app, ((SCREEN[0] - 560) // 2, (SCREEN[1] - 640) // 2, 560, 640), "site picker")
        self.click(app, "#picker-close")
        self.bar_geometry(app, (bar["x"], bar["y"], bar["width"], 64), "back from the picker")

    def test_panels_opened_and_closed_quickly_leave_the_window_as_last_asked(self):
        app = self.start()
        # At the bottom edge, where a panel-sized window moved there would stick out.
        bottom = SCREEN[1] - 64
        app.invoke("restore_bar", {"x": 0, "y": bottom})
        bar = self.bar_geometry(app, (0, bottom, SCREEN[0] - 60, 64), "bar at the bottom edge")
        settings = (600, 120, 720, 840)
        shown = "return !document.getElementById('settings-modal').classList.contains('hidden')"
        # Each round clicks through open, close (and open again) from the page, a few ms apart.
        script = ("const pause = (ms) => new Promise((r) => setTimeout(r, ms));"
                  " const clicks = %s;"
                  " for (let i = 0; i < clicks.length; i++) {"
                  "   if (i) await pause(clicks[i][1]);"
                  "   document.getElementById(clicks[i][0]).click();"
                  " }"
                  " return 1")
        for round in range(24):
            gap = [0, 5, 15, 30, 45, 60][round % 6]
            clicks = [["settings-btn", 0], ["modal-close", gap]]
            if round % 4 == 3:
                clicks.append(["settings-btn", 60 - gap])
            with self.subTest(round=round, gap=gap, ends_open=len(clicks) == 3):
                app.js(script % json.dumps(clicks))
                if len(clicks) == 3:
                    wait_for(lambda: app.js(shown), 5, what="settings shown")
                    self.bar_geometry(app, settings, f"round {round}: the panel's window")
                    app.js("document.getElementById('modal-close').click(); return 1")
                wait_for(lambda: not app.js(shown), 5, what="settings hidden")
                self.bar_geometry(app, (bar["x"], bar["y"], bar["width"], 64), f"round {round}: the bar's window")
                # Settled, not passing through: it stays so.
                time.sleep(0.3)
                g = app.geometry("main")
                self.assertEqual((g["x"], g["y"], g["width"], g["height"], g["mapped"]),
                                 (bar["x"], bar["y"], bar["width"], 64, True))

    def test_search_reaches_xdg_open(self):
        app = self.start()
        self.click(app, "#search-input")
        xdo("type", "--delay", "20", "chat noir")
        xdo("key", "Return")
        wait_for(lambda: app.opened(), 5, what="xdg-open for the search")
        self.assertEqual(app.opened(), ["https://www.google.com/search?q=chat%20noir"])
        # Finished openers are reaped: no zombie is left behind.
        zombies = lambda: [line for line in harness.SESSION.x("ps", "--ppid", str(app.proc.pid), "-o", "stat=,comm=").stdout.splitlines()
                           if line.strip().startswith("Z")]
        wait_for(lambda: not zombies(), 5, what="no zombie children")

    def test_history_list_gets_room_below_or_above_the_bar(self):
        app = self.start()
        app.js("localStorage.setItem('pb-history', JSON.stringify(['chat noir', 'météo lyon'])); return 1")
        for y in (0, SCREEN[1] - 64):
            with self.subTest(bar_y=y):
                app.invoke("restore_bar", {"x": 0, "y": y})
                bar = self.bar_geometry(app, (0, y, SCREEN[0] - 60, 64), "bar placed")
                self.click(app, "#search-input")
                tall = wait_for(lambda: (g := app.geometry("main")) and g["height"] > 150 and g, 5, what="taller window")
                # The bar stays where it was: the window grows away from the screen edge.
                self.assertEqual(tall["y"], y if y == 0 else y + 64 - tall["height"])
                drop = app.js("const r = document.getElementById('search-history').getBoundingClientRect();"
                              " return [r.top, r.bottom, innerHeight]")
                self.assertGreaterEqual(drop[0], 0)
                self.assertLessEqual(drop[1], drop[2], "the list lies inside the window")
                self.click(app, ".brand-logo")
                self.bar_geometry(app, (0, y, SCREEN[0] - 60, 64), "bar alone again")

    def test_bar_keeps_its_place_after_a_panel_or_drag_with_the_list_open_upwards(self):
        app = self.start()
        app.js("localStorage.setItem('pb-history', JSON.stringify(['chat noir', 'météo lyon'])); return 1")
        bottom = SCREEN[1] - 64
        app.invoke("restore_bar", {"x": 0, "y": bottom})
        bar = self.bar_geometry(app, (0, bottom, SCREEN[0] - 60, 64), "bar at the bottom edge")

        def open_list_upwards():
            self.click(app, "#search-input")
            return wait_for(lambda: (g := app.geometry("main")) and g["height"] > 150 and g["y"] < bottom and g, 5,
                            what="window grown upwards")

        open_list_upwards()
        self.click(app, "#settings-btn")
        self.bar_geometry(app, (600, 120, 720, 840), "settings panel")
        xdo("key", "Escape")
        self.bar_geometry(app, (0, bottom, bar["width"], 64), "bar back at its own place, not the list's top")

        tall = open_list_upwards()
        x, y = self.center_of(app, ".drag-handle")
        harness.SESSION.pointer_to(x, y)
        xdo("mousedown", "1")
        for step in range(1, 16):
            harness.SESSION.pointer_to(x, y - 20 * step)
            time.sleep(0.02)
        xdo("mouseup", "1")
        wait_for(lambda: (g := app.geometry("main")) and g["y"] == tall["y"] - 300, 5, what="window dragged up")
        stored = Path(app.env["XDG_CONFIG_HOME"]) / "org.pellix.Toolbar" / "bar_pos.txt"
        wait_for(lambda: stored.exists() and stored.read_text() == f"0 {bottom - 300}", 5,
                 what=f"the bar's own top stored, last {stored.read_text() if stored.exists() else None!r}")

    def test_weather_chip_shows_the_local_service(self):
        answer = {"current_condition": [{"temp_C": "21", "weatherCode": "116",
                                         "weatherDesc": [{"value": "Partly cloudy"}]}],
                  "nearest_area": [{"areaName": [{"value": "Lyon"}]}]}
        paths = []

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                paths.append(self.path)
                body = json.dumps(answer).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.shutdown)
        app = self.start(env={"PELLIX_WEATHER_URL": f"http://127.0.0.1:{server.server_port}",
                              "NO_PROXY": "127.0.0.1", "no_proxy": "127.0.0.1"})
        wait_for(lambda: app.js("return document.getElementById('weather-temp').textContent") == "21°", 10,
                 what="weather chip")
        self.assertEqual(app.js("return document.getElementById('weather-icon').textContent"), "⛅")
        self.assertIn("/Paris?format=j1", paths)

    def test_a_setting_is_kept_for_the_next_run(self):
        app = self.start()
        self.click(app, "#settings-btn")
        self.bar_geometry(app, (600, 120, 720, 840), "settings panel")
        app.js("document.getElementById('theme-light').scrollIntoView(); return 1")
        self.click(app, "#theme-light")
        wait_for(lambda: app.js("return document.documentElement.dataset.theme") == "light", 5, what="light theme")
        app.send("await window.__PELLIX__.invoke('close_window')")
        self.assertEqual(app.wait_exit(10), 0)
        again = self.start(home=app.home)
        self.assertEqual(again.js("return document.documentElement.dataset.theme"), "light")


if __name__ == "__main__":
    unittest.main()
