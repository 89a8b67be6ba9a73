"""The bar on a native Wayland desktop (a headless sway): a layer surface at
its stored place above the tiled windows, dragged with a pointer that only
the compositor knows the screen position of, typed into, reshaped by the
panels, on the output it was left on, and ending cleanly with the
compositor."""
import json
import os
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import harness
from desktop import SCREEN, WaylandDesktop
from harness import App, wait_for

WAYLAND = None
BACKGROUND = (0x2D, 0x5A, 0x88)  # the output's colour in the sway configuration
RED = (0xFF, 0x00, 0x00)  # the other program's window


def new_desktop():
    return WaylandDesktop(harness.SESSION, Path(harness.BINARY).parent / "pellix-test-pointer")


def setUpModule():
    global WAYLAND
    WAYLAND = new_desktop()


def tearDownModule():
    if WAYLAND:
        WAYLAND.close()


def screenshot(path, desktop=None, output=None):
    """A grim picture of the whole layout (or one output), as a function of (x, y) giving (r, g, b)."""
    desktop = desktop or WAYLAND
    result = desktop.run("grim", "-t", "ppm", *(["-o", output] if output else []), str(path))
    if result.returncode != 0:
        raise RuntimeError("grim: " + result.stderr)
    data = Path(path).read_bytes()
    # Binary PPM: "P6\n<w> <h>\n255\n" then RGB triples.
    parts = data.split(b"\n", 3)
    width, height = (int(v) for v in parts[1].split())
    pixels = parts[3]
    return lambda x, y: tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])


# Another program's window: a red GTK window on the same compositor, tiled
# (it covers the whole output) or full screen.
OTHER_WINDOW = """
import sys, gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk
css = Gtk.CssProvider()
css.load_from_data(b"window, window.background { background: #ff0000; }")
Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css, Gtk.STYLE_PROVIDER_PRIORITY_USER)
w = Gtk.Window(title="autre programme")
if sys.argv[1:] == ["fullscreen"]:
    w.fullscreen()
w.connect("destroy", Gtk.main_quit)
w.show_all()
Gtk.main()
"""


class WaylandCase(unittest.TestCase):
    """What the tests of the bar on sway share."""
    desktop = None  # the module's compositor unless a class has its own

    @property
    def wayland(self):
        return self.desktop or WAYLAND

    def start(self, stored=None, home=None, desktop=None, **kwargs):
        desktop = desktop or self.wayland
        home = Path(home or tempfile.mkdtemp(prefix="home-", dir=desktop.dir))
        if stored is not None:
            folder = home / "config" / "org.pellix.Toolbar"
            folder.mkdir(parents=True)
            (folder / "bar_pos.txt").write_text(stored)
        app = App(home=home, desktop=desktop, **kwargs)
        self.addCleanup(app.stop)
        app.wait_page_ready()
        wait_for(lambda: app.state("visible"), 30, what="bar revealed")
        return app

    def other_window(self, *args):
        """Starts another program's window; waits until sway shows it."""
        env = {k: v for k, v in self.wayland.env.items() if k != "DISPLAY"}
        env.update({"GDK_BACKEND": "wayland", "NO_AT_BRIDGE": "1"})
        proc = subprocess.Popen(["/usr/bin/python3", "-c", OTHER_WINDOW, *args], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (proc.terminate(), proc.wait(5)))

        def shown(node):
            return node.get("pid") == proc.pid and node.get("visible") or any(
                shown(c) for c in node.get("nodes", []) + node.get("floating_nodes", []))
        wait_for(lambda: shown(self.wayland.tree()), 15, what="the other window shown")
        return proc

    def position(self, app):
        """The bar window's logical top-left corner, as the host reports it."""
        status, p = app.invoke("window.position")
        self.assertEqual(status, "ok", p)
        return p["x"], p["y"]

    def size(self, app):
        """The size the compositor gave the page's view."""
        return tuple(app.js("return [innerWidth, innerHeight]"))

    def placed(self, app, expected, what):
        return wait_for(lambda: (self.position(app), self.size(app)) == expected, 5,
                        what=f"{what}: {expected}, last {(self.position(app), self.size(app))}")

    def center_of(self, app, selector):
        """Screen coordinates of an element's centre (a page drawn larger has larger pixels)."""
        rect = app.js("const r = document.querySelector(%s).getBoundingClientRect();"
                      " return [r.left + r.width / 2, r.top + r.height / 2, outerWidth / innerWidth]"
                      % json.dumps(selector))
        x, y = self.position(app)
        return int(x + rect[0] * rect[2]), int(y + rect[1] * rect[2])

    def click(self, app, selector):
        x, y = self.center_of(app, selector)
        self.wayland.pointer(("move", x, y), ("wait", 50), "press", ("wait", 50), "release")


class WaylandBar(WaylandCase):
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
        self.assertEqual(our_views(self.wayland.tree()), [])
        # On the screen where the host says it is.
        shot = Path(self.wayland.dir) / "bar.ppm"
        pixel = wait_for(lambda: (p := screenshot(shot)) and p(960, 532) != BACKGROUND and p, 10,
                         what="the bar on the screen")
        self.assertEqual(pixel(960, 490), BACKGROUND, "above the bar")
        self.assertEqual(pixel(30, 532), BACKGROUND, "left of the bar")
        # Shown, the bar has not taken the keyboard; clicked, it has it.
        self.assertFalse(app.js("return document.hasFocus()"), "the bar took the keyboard by being shown")
        self.click(app, "#search-input")
        wait_for(lambda: app.js("return document.activeElement.id") == "search-input" and document_focused(app), 5,
                 what="search field focused")
        self.wayland.run("wtype", "chat noir")
        wait_for(lambda: app.js("return document.getElementById('search-input').value") == "chat noir", 5,
                 what="typed text")

        # A second start hands its command line over without choosing a
        # back end of its own.
        second = app.launch("--show")
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertNotIn("back end", second.stderr)
        app.proc.terminate()
        app.proc.wait(10)
        err = app.proc.stderr.read()
        self.assertEqual(err.count("back end"), 1, err)
        self.assertIn("back end wayland layer-shell", err)

    def drag_handle_by(self, app, dx, dy):
        """Drags the bar's handle by (dx, dy) in twenty steps, as a hand does."""
        x, y = self.center_of(app, ".drag-handle")
        steps = [("move", x, y), ("wait", 50), "press", ("wait", 50)]
        for step in range(1, 21):
            steps += [("move", x + dx * step // 20, y + dy * step // 20), ("wait", 30)]
        steps += [("wait", 200), "release"]
        self.wayland.pointer(*steps)

    def test_a_drag_moves_the_bar_and_stores_its_place(self):
        app = self.start()
        self.placed(app, ((0, 0), (SCREEN[0] - 60, 64)), "bar layout")
        self.drag_handle_by(app, 40, 400)
        self.placed(app, ((40, 400), (SCREEN[0] - 60, 64)), "dragged")
        stored = Path(app.env["XDG_CONFIG_HOME"]) / "org.pellix.Toolbar" / "bar_pos.txt"
        wait_for(lambda: stored.exists() and stored.read_text() == "40 400", 5,
                 what=f"bar_pos.txt, last {stored.read_text() if stored.exists() else None!r}")
        # The next run starts there, aligned as on X11 (20 px from the
        # rightmost left edge snaps to it).
        app.stop()
        again = self.start(home=app.home)
        self.placed(again, ((60, 400), (SCREEN[0] - 60, 64)), "next run")

    def test_a_drag_follows_the_pointer_on_a_page_drawn_larger(self):
        # The desktop's text scaling 1.5: pointer positions on the window
        # come in the page's pixels, which are 1.5 of the window's.
        bus, _ = harness.private_bus()
        log = Path(harness.SESSION.dir) / f"portal-scale-{time.monotonic_ns()}.log"
        harness.stand_in(self, "fake_portal.py", log, "bind", "scale=1.5", bus=bus)
        app = self.start(env={"DBUS_SESSION_BUS_ADDRESS": bus})
        self.placed(app, ((0, 0), (1240, 64)), "a bar 96 px high, its page 64 of its own")
        self.drag_handle_by(app, 40, 400)
        self.placed(app, ((40, 400), (1240, 64)), "dragged by the pointer's travel")

    def test_panels_reshape_the_surface_and_give_it_back(self):
        app = self.start(stored="0 1000")
        bar = ((0, SCREEN[1] - 64), (SCREEN[0] - 60, 64))
        self.placed(app, bar, "bar at the bottom edge")
        self.click(app, "#settings-btn")
        self.placed(app, ((600, 120), (720, 840)), "settings panel")
        # The settings' inputs take keys when clicked.
        self.click(app, "#weather-city")
        wait_for(lambda: app.js("return document.activeElement.id") == "weather-city" and document_focused(app), 5,
                 what="city field focused")
        self.wayland.run("wtype", "Lyon")
        wait_for(lambda: app.js("return document.getElementById('weather-city').value").endswith("Lyon"), 5,
                 what="typed city")
        self.wayland.run("wtype", "-k", "Escape")
        self.placed(app, bar, "back from settings")
        # A place off every output is clamped onto it.
        app.invoke("restore_bar", {"x": -500, "y": 3000})
        self.placed(app, bar, "clamped")
        # The history list's extra height, in logical pixels: the list hangs
        # below the bar, or above it for a bar at the bottom edge; the bar
        # itself does not move.
        for height, up, expected in [(300, True, ((0, SCREEN[1] - 300), (SCREEN[0] - 60, 300))),
                                     (64, True, bar)]:
            self.assertEqual(app.invoke("set_bar_height", {"height": height, "up": up}), ("ok", None))
            self.placed(app, expected, f"window {height} px high")
        app.invoke("restore_bar", {"x": 40, "y": 200})
        for height, up, expected in [(300, False, ((40, 200), (SCREEN[0] - 60, 300))),
                                     (64, False, ((40, 200), (SCREEN[0] - 60, 64)))]:
            self.assertEqual(app.invoke("set_bar_height", {"height": height, "up": up}), ("ok", None))
            self.placed(app, expected, f"window {height} px high")

    def test_the_focus_action_gives_the_search_field_the_keyboard_and_takes_it_back(self):
        # Sway offers no shortcut portal: its user binds a key to
        # `pellix-toolbar --focus`, which is what runs here.
        app = self.start(stored="0 500")
        self.placed(app, ((0, 500), (SCREEN[0] - 60, 64)), "bar layout")
        self.other_window()
        app.js("document.getElementById('search-input').value = 'ancien'; return 1")
        self.assertFalse(document_focused(app))
        self.assertEqual(app.launch("--focus").returncode, 0)
        wait_for(lambda: document_focused(app) and app.js(
            "const i = document.getElementById('search-input'); return document.activeElement === i"
            " && i.selectionStart === 0 && i.selectionEnd === i.value.length"), 5,
            what="search field focused, its text selected")
        self.wayland.run("wtype", "chat")
        wait_for(lambda: app.js("return document.getElementById('search-input').value") == "chat", 5,
                 what="typed text replaces the selection")
        self.assertEqual(app.launch("--focus").returncode, 0)
        wait_for(lambda: not app.js("return document.activeElement === document.getElementById('search-input')"), 5,
                 what="the field lets the keyboard go")

    def test_stacking_above_other_windows(self):
        app = self.start(stored="0 500")
        self.placed(app, ((0, 500), (SCREEN[0] - 60, 64)), "bar layout")
        other = self.other_window()
        shot = Path(self.wayland.dir) / "stacking.ppm"
        on_screen = lambda: screenshot(shot)(960, 532) != RED
        # Always on top: the top layer, above the tiled window, which keeps the keyboard.
        wait_for(lambda: screenshot(shot)(960, 200) == RED, 10, what="the other window drawn")
        self.assertTrue(on_screen(), "the bar under the tiled window")
        self.assertFalse(document_focused(app))
        # Not on top: the bottom layer, under the window.
        self.assertEqual(app.invoke("toggle_always_on_top"), ("ok", False))
        wait_for(lambda: not on_screen(), 5, what="the bar under the window")
        self.assertEqual(app.invoke("toggle_always_on_top"), ("ok", True))
        wait_for(on_screen, 5, what="the bar above the window again")
        other.terminate()
        other.wait(5)

        # A full-screen window covers the top layer; an open panel is shown over it.
        self.other_window("fullscreen")
        wait_for(lambda: not on_screen(), 10, what="the bar under the full-screen window")
        app.js("document.getElementById('settings-btn').click(); return 1")
        self.placed(app, ((600, 120), (720, 840)), "settings panel")
        wait_for(lambda: screenshot(shot)(960, 540) != RED, 5, what="the panel over the full-screen window")
        app.js("document.getElementById('modal-close').click(); return 1")
        self.placed(app, ((0, 500), (SCREEN[0] - 60, 64)), "back from settings")
        wait_for(lambda: screenshot(shot)(960, 540) == RED and not on_screen(), 5,
                 what="the bar under the full-screen window again")

    def test_minimise_hides_the_bar_and_the_command_line_brings_it_back(self):
        app = self.start(stored="0 500")
        self.placed(app, ((0, 500), (SCREEN[0] - 60, 64)), "bar layout")
        shot = Path(self.wayland.dir) / "minimised.ppm"
        wait_for(lambda: screenshot(shot)(960, 532) != BACKGROUND, 10, what="the bar on the screen")
        self.click(app, "#minimize-btn")
        wait_for(lambda: screenshot(shot)(960, 532) == BACKGROUND, 5, what="the bar gone from the screen")
        self.assertFalse(app.state("visible"))
        self.assertEqual(app.launch("--show").returncode, 0)
        wait_for(lambda: screenshot(shot)(960, 532) != BACKGROUND, 10, what="the bar back")
        self.placed(app, ((0, 500), (SCREEN[0] - 60, 64)), "at its place")
        self.assertFalse(document_focused(app), "shown again, the bar took the keyboard")


def document_focused(app):
    return app.js("return document.hasFocus()")


class WaylandOutputs(WaylandCase):
    """A compositor of its own, whose outputs the test adds."""

    def setUp(self):
        self.desktop = new_desktop()
        self.addCleanup(self.desktop.close)

    def test_the_bar_stays_on_the_output_it_was_left_on(self):
        # Stored on an output that is not plugged in: on the one there is.
        app = self.start(stored="2100 300")
        self.placed(app, ((60, 300), (SCREEN[0] - 60, 64)), "on the only output")
        self.desktop.swaymsg("create_output")
        wait_for(lambda: "HEADLESS-2" in self.desktop.outputs(), 10, what="a second output")
        self.assertEqual(self.desktop.outputs()["HEADLESS-2"], (SCREEN[0], 0, SCREEN[0], SCREEN[1]))
        # Plugged in, it takes the bar back to its stored place there.
        self.placed(app, ((SCREEN[0] + 60, 300), (SCREEN[0] - 60, 64)), "back on the second output")
        shot = Path(self.desktop.dir) / "second.ppm"
        wait_for(lambda: screenshot(shot, self.desktop, "HEADLESS-2")(960, 332) != BACKGROUND, 10,
                 what="the bar drawn on the second output")
        self.assertEqual(screenshot(shot, self.desktop, "HEADLESS-1")(960, 332), BACKGROUND)
        stored = Path(app.env["XDG_CONFIG_HOME"]) / "org.pellix.Toolbar" / "bar_pos.txt"
        self.assertEqual(stored.read_text(), "2100 300")
        # A drag there stores a place on that output, and the next run starts on it.
        x, y = self.center_of(app, ".drag-handle")
        steps = [("move", x, y), ("wait", 50), "press", ("wait", 50)]
        for step in range(1, 11):
            steps += [("move", x, y + 20 * step), ("wait", 30)]
        steps += [("wait", 200), "release"]
        self.desktop.pointer(*steps)
        self.placed(app, ((SCREEN[0] + 60, 500), (SCREEN[0] - 60, 64)), "dragged")
        wait_for(lambda: stored.read_text() == f"{SCREEN[0] + 60} 500", 5, what="the place stored")
        app.stop()
        again = self.start(home=app.home)
        self.placed(again, ((SCREEN[0] + 60, 500), (SCREEN[0] - 60, 64)), "next run")

    def test_an_output_unplugged_under_the_bar(self):
        nested = NestedSway(self.desktop)
        self.addCleanup(nested.close)
        nested.swaymsg("create_output")
        outputs = wait_for(lambda: side_by_side(nested.outputs()), 10, what="a second nested output")
        second = next(name for name in outputs if name != "WL-1")
        left, top, width, _ = outputs[second]
        self.assertEqual((outputs["WL-1"][:2], top), ((0, 0), 0), "side by side")
        app = self.start(stored=f"{left + 100} 300", desktop=nested)
        # Aligned as ever: 100 px in is past the bar's 60 px of play.
        self.placed(app, ((left + 60, 300), (width - 60, 64)), f"on {second}")
        # Its window closed, the output is gone: the bar moves to the one left.
        self.desktop.run("swaymsg", f'[title="wlroots - {second}"] kill')
        remaining = wait_for(lambda: list(o := nested.outputs()) == ["WL-1"] and o["WL-1"], 10,
                             what=f"{second} unplugged")
        self.placed(app, ((60, 300), (remaining[2] - 60, 64)), "on the output left")
        self.assertIsNone(app.proc.poll())
        stored = Path(app.env["XDG_CONFIG_HOME"]) / "org.pellix.Toolbar" / "bar_pos.txt"
        self.assertEqual(stored.read_text(), f"{left + 100} 300")
        # An output plugged in where it was takes the bar back.
        nested.swaymsg("create_output")
        outputs = wait_for(lambda: side_by_side(nested.outputs()), 10, what="an output plugged in")
        third = next(name for name in outputs if name != "WL-1")
        self.assertEqual(outputs[third][0], left)
        self.placed(app, ((left + 60, 300), (outputs[third][2] - 60, 64)), f"back on {third}")

    def test_the_compositor_going_away_ends_the_program_keeping_what_it_stored(self):
        app = self.start()
        self.placed(app, ((0, 0), (SCREEN[0] - 60, 64)), "bar layout")
        self.assertEqual(app.invoke("set_bar_position", {"x": 300, "y": 700}), ("ok", None))
        app.js("localStorage.setItem('pb-city', 'Lyon'); return 1")
        web_processes = list(harness.descendants(app.pid))
        self.assertTrue(web_processes)
        os.kill(self.desktop.proc.pid, signal.SIGKILL)
        # GTK ends the process itself when its display goes.
        self.assertIsNotNone(app.wait_exit(15), "still running without its compositor")
        # The web processes finish writing the page's storage as they end.
        wait_for(lambda: not any(Path(f"/proc/{pid}").exists() for pid in web_processes), 15,
                 what="the web processes gone")
        again = App(home=app.home)
        self.addCleanup(again.stop)
        again.wait_page_ready()
        self.assertEqual(again.js("return localStorage.getItem('pb-city')"), "Lyon")
        self.assertEqual(again.invoke("get_bar_position"), ("ok", {"x": 300, "y": 700}))


def side_by_side(outputs):
    """Two nested outputs once the outer sway has tiled their windows: the
    same width, the second right of the first; None before."""
    if len(outputs) != 2:
        return None
    first, other = outputs["WL-1"], next(r for name, r in outputs.items() if name != "WL-1")
    return outputs if first[2] == other[2] and other[0] == first[2] else None


class NestedSway:
    """A sway whose outputs are windows on the test's own sway (its Wayland
    back end), so that closing one of those windows unplugs that output: a
    headless output cannot be unplugged (wlroots 0.15 refuses to disable
    one, and sway 1.7 has no `output ... unplug`)."""

    run = WaylandDesktop.run
    swaymsg = WaylandDesktop.swaymsg
    outputs = WaylandDesktop.outputs

    def __init__(self, outer):
        self.dir = Path(tempfile.mkdtemp(prefix="nested-", dir=outer.dir))
        runtime = self.dir / "runtime"
        runtime.mkdir(mode=0o700)
        config = self.dir / "sway.conf"
        config.write_text("output * bg #2d5a88 solid_color\n")
        env = {k: v for k, v in outer.env.items() if k != "SWAYSOCK"}
        env.update({"WLR_BACKENDS": "wayland", "XDG_RUNTIME_DIR": str(runtime)})
        self.log = open(self.dir / "sway.log", "w")
        self.proc = subprocess.Popen(["unshare", "--user", "--map-user=1000", "--map-group=1000", "sway", "-c",
                                      str(config)], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        socket_path = runtime / "wayland-1"
        wait_for(lambda: socket_path.exists() or self.proc.poll() is not None, 15, what="the nested sway")
        if self.proc.poll() is not None:
            raise RuntimeError("nested sway: " + (self.dir / "sway.log").read_text()[-2000:])
        del env["WLR_BACKENDS"]
        env["WAYLAND_DISPLAY"] = str(socket_path)
        env["SWAYSOCK"] = str(wait_for(lambda: next(runtime.glob("sway-ipc.*.sock"), None), 10,
                                       what="the nested sway's IPC socket"))
        self.env = env

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)
        self.log.close()


if __name__ == "__main__":
    unittest.main()
