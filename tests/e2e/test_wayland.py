"""The bar on a native Wayland desktop (a headless sway): a layer surface at
its stored place above the tiled windows, dragged with a pointer that only
the compositor knows the screen position of, typed into, and reshaped by
the panels."""
import json
import tempfile
import time
import unittest
from pathlib import Path

import harness
from desktop import SCREEN, WaylandDesktop
from harness import App, wait_for

WAYLAND = None
BACKGROUND = (0x2D, 0x5A, 0x88)  # the output's colour in the sway configuration


def setUpModule():
    global WAYLAND
    WAYLAND = WaylandDesktop(harness.SESSION, Path(harness.BINARY).parent / "pellix-test-pointer")


def tearDownModule():
    if WAYLAND:
        WAYLAND.close()


def screenshot(path):
    """A grim picture of the whole output, as rows of (r, g, b)."""
    result = WAYLAND.run("grim", "-t", "ppm", str(path))
    if result.returncode != 0:
        raise RuntimeError("grim: " + result.stderr)
    data = Path(path).read_bytes()
    # Binary PPM: "P6\n<w> <h>\n255\n" then RGB triples.
    parts = data.split(b"\n", 3)
    width, height = (int(v) for v in parts[1].split())
    pixels = parts[3]
    return lambda x, y: tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])


class WaylandBar(unittest.TestCase):
    def start(self, stored=None, home=None, **kwargs):
        home = Path(home or tempfile.mkdtemp(prefix="home-", dir=WAYLAND.dir))
        if stored is not None:
            folder = home / "config" / "org.pellix.Toolbar"
            folder.mkdir(parents=True)
            (folder / "bar_pos.txt").write_text(stored)
        app = App(home=home, desktop=WAYLAND, **kwargs)
        self.addCleanup(app.stop)
        app.wait_page_ready()
        wait_for(lambda: app.js("return window.__PELLIX__.call('window.is_visible')"), 30, what="bar revealed")
        return app

    def position(self, app):
        """The bar window's logical top-left corner, as the host reports it."""
        return tuple(app.js("const p = await window.__PELLIX__.outerPosition(); return [p.x, p.y]"))

    def size(self, app):
        """The size the compositor gave the page's view."""
        return tuple(app.js("return [innerWidth, innerHeight]"))

    def placed(self, app, expected, what):
        return wait_for(lambda: (self.position(app), self.size(app)) == expected, 5,
                        what=f"{what}: {expected}, last {(self.position(app), self.size(app))}")

    def center_of(self, app, selector):
        """Screen coordinates of an element's centre."""
        rect = app.js("const r = document.querySelector(%s).getBoundingClientRect();"
                      " return [r.left + r.width / 2, r.top + r.height / 2]" % json.dumps(selector))
        x, y = self.position(app)
        return int(x + rect[0]), int(y + rect[1])

    def click(self, app, selector):
        x, y = self.center_of(app, selector)
        WAYLAND.pointer(("move", x, y), ("wait", 50), "press", ("wait", 50), "release")

    def test_a_layer_surface_at_its_stored_place_that_takes_typed_text(self):
        app = self.start(stored="100 500")
        # Edge alignment as on X11: x 100 is clamped to the bar's 60 px of play.
        self.placed(app, ((60, 500), (SCREEN[0] - 60, 64)), "bar layout")
        # Not a window of sway's: nothing of ours is tiled.
        def our_views(node):
            found = [node] if node.get("pid") == app.pid else []
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found += our_views(child)
            return found
        self.assertEqual(our_views(WAYLAND.tree()), [])
        # On the screen where the host says it is.
        shot = Path(WAYLAND.dir) / "bar.ppm"
        pixel = wait_for(lambda: (p := screenshot(shot)) and p(960, 532) != BACKGROUND and p, 10,
                         what="the bar on the screen")
        self.assertEqual(pixel(960, 490), BACKGROUND, "above the bar")
        self.assertEqual(pixel(30, 532), BACKGROUND, "left of the bar")
        self.click(app, "#search-input")
        wait_for(lambda: app.js("return document.activeElement.id") == "search-input", 5, what="search field focused")
        WAYLAND.run("wtype", "chat noir")
        wait_for(lambda: app.js("return document.getElementById('search-input').value") == "chat noir", 5,
                 what="typed text")

        app.proc.terminate()
        app.proc.wait(10)
        self.assertIn("back end wayland layer-shell", app.proc.stderr.read())

    def test_a_drag_moves_the_bar_and_stores_its_place(self):
        app = self.start()
        self.placed(app, ((0, 0), (SCREEN[0] - 60, 64)), "bar layout")
        x, y = self.center_of(app, ".drag-handle")
        steps = [("move", x, y), ("wait", 50), "press", ("wait", 50)]
        for step in range(1, 21):
            steps += [("move", x + 2 * step, y + 20 * step), ("wait", 30)]
        steps += [("wait", 200), "release"]
        WAYLAND.pointer(*steps)
        self.placed(app, ((40, 400), (SCREEN[0] - 60, 64)), "dragged")
        stored = Path(app.env["XDG_CONFIG_HOME"]) / "org.pellix.Toolbar" / "bar_pos.txt"
        wait_for(lambda: stored.exists() and stored.read_text() == "40 400", 5,
                 what=f"bar_pos.txt, last {stored.read_text() if stored.exists() else None!r}")
        # The next run starts there, aligned as on X11 (20 px from the
        # rightmost left edge snaps to it).
        app.stop()
        again = self.start(home=app.home)
        self.placed(again, ((60, 400), (SCREEN[0] - 60, 64)), "next run")

    def test_panels_reshape_the_surface_and_give_it_back(self):
        app = self.start(stored="0 1000")
        self.placed(app, ((0, SCREEN[1] - 64), (SCREEN[0] - 60, 64)), "bar at the bottom edge")
        self.click(app, "#settings-btn")
        self.placed(app, ((600, 120), (720, 840)), "settings panel")
        WAYLAND.run("wtype", "-k", "Escape")
        self.placed(app, ((0, SCREEN[1] - 64), (SCREEN[0] - 60, 64)), "back from settings")
        # A place off every output is clamped onto it.
        app.invoke("restore_bar", {"x": -500, "y": 3000})
        self.placed(app, ((0, SCREEN[1] - 64), (SCREEN[0] - 60, 64)), "clamped")


if __name__ == "__main__":
    unittest.main()
