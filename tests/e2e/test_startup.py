"""Start-up as the user sees it: the splash, the hidden bar, the hand-over
and the reveal timer, read from the X server."""
import time
import unittest

import harness
from harness import App, wait_for


class StartUp(unittest.TestCase):
    def test_splash_then_bar(self):
        with App(splash=True) as app:
            splash = wait_for(lambda: (g := app.geometry("splash")) and g["mapped"] and g, 10, what="splash mapped")
            self.assertEqual((splash["width"], splash["height"]), (440, 520))
            self.assertEqual((splash["x"], splash["y"]), ((1920 - 440) // 2, (1080 - 520) // 2), "centred")
            state = app.wm_state("splash")
            self.assertIn("_NET_WM_STATE_ABOVE", state)
            self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
            self.assertRegex(state, r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0")  # no decorations

            bar = app.geometry("main")
            self.assertIsNotNone(bar, "the bar window exists from the start")
            self.assertFalse(bar["mapped"], "the bar stays hidden until the hand-over")

            wait_for(lambda: app.mapped("main"), 8, what="bar revealed")
            elapsed = time.monotonic() - app.started
            self.assertGreater(elapsed, 2.3, "the splash page waits about 2.4 s")
            wait_for(lambda: app.window_id("splash") is None, 5, what="splash closed")
            state = app.wm_state("main")
            self.assertIn("_NET_WM_STATE_ABOVE", state)
            self.assertNotIn("SKIP_TASKBAR", state)
            self.assertRegex(state, r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0")

            # Hidden by the user some seconds after start, the bar stays hidden
            # past the 20 s reveal: that timer is only for a splash that never
            # answered, and must not take the keyboard from another program.
            time.sleep(max(0.0, 6 - (time.monotonic() - app.started)))
            self.assertEqual(app.launch("--hide").returncode, 0)
            wait_for(lambda: not app.mapped("main"), 5, what="bar hidden")
            # The timer counts from the end of start-up, a few seconds after the process began on a busy machine.
            time.sleep(max(0.0, 25 - (time.monotonic() - app.started)))
            self.assertFalse(app.mapped("main"), "the reveal timer showed a bar the user hid")
            self.assertIsNone(app.proc.poll())

            # A whole start, hand-over and reveal without a critical warning of GLib, GTK or WebKit.
            app.proc.terminate()
            _, err = app.proc.communicate(timeout=10)
            self.assertEqual([line for line in err.splitlines() if "CRITICAL" in line], [])

    def test_closing_the_last_window_ends_with_zero(self):
        with App() as app:
            wait_for(lambda: (g := app.geometry("main")) and g["mapped"], 25, what="bar revealed")
            wait_for(lambda: app.window_id("splash") is None, 5, what="splash closed")
            # A close through the window manager, as the user's title-bar button or Alt+F4 would.
            harness.SESSION.x("wmctrl", "-i", "-c", app.geometry("main")["id"])
            self.assertEqual(app.wait_exit(10), 0)

    def test_always_on_top_follows_the_window_manager(self):
        with App() as app:
            wait_for(lambda: (g := app.geometry("main")) and g["mapped"], 25, what="bar revealed")
            wait_for(lambda: "_NET_WM_STATE_ABOVE" in app.wm_state("main"), 5, what="bar kept above")
            # The user takes "always on top" away from the window manager's menu.
            harness.SESSION.x("wmctrl", "-i", "-r", app.geometry("main")["id"], "-b", "remove,above")
            wait_for(lambda: "_NET_WM_STATE_ABOVE" not in app.wm_state("main"), 5, what="keep-above removed")
            wait_for(lambda: app.state("on_top") is False,
                     5, what="the host sees the window manager's state")
            # The button now puts the bar back on top, as its state says.
            self.assertEqual(app.invoke("toggle_always_on_top"), ("ok", True))
            wait_for(lambda: "_NET_WM_STATE_ABOVE" in app.wm_state("main"), 5, what="bar above again")
            self.assertEqual(app.invoke("toggle_always_on_top"), ("ok", False))
            wait_for(lambda: "_NET_WM_STATE_ABOVE" not in app.wm_state("main"), 5, what="bar no longer above")


if __name__ == "__main__":
    unittest.main()
