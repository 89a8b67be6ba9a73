"""The global shortcut on X11: Ctrl+Alt+Space puts the keyboard in the
bar's search field, from any window, and a second press gives it back."""
import subprocess
import unittest

import harness
from harness import App, wait_for


def xdo(*args):
    return harness.SESSION.x("xdotool", *args)


def active_window():
    return xdo("getactivewindow").stdout.strip()


class Shortcut(unittest.TestCase):
    def test_ctrl_alt_space_takes_the_keyboard_and_gives_it_back(self):
        other = harness.SESSION.spawn(["xmessage", "-geometry", "+200+500", "une autre fenêtre"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(other.terminate)
        app = App()
        self.addCleanup(app.stop)
        app.wait_page_ready()
        wait_for(lambda: app.mapped("main") and app.window_id("splash") is None, 30, what="bar revealed")
        xmessage = wait_for(lambda: xdo("search", "--pid", str(other.pid), "--class", "Xmessage").stdout.split(), 10,
                            what="the other window")[0]
        xdo("windowactivate", "--sync", xmessage)
        wait_for(lambda: active_window() == xmessage, 5, what="the other window active")
        app.js("document.getElementById('search-input').value = 'ancien texte'; return 1")

        xdo("key", "ctrl+alt+space")
        bar = app.window_id("main")
        wait_for(lambda: active_window() == str(int(bar, 0)) or active_window() == bar, 5, what="the bar active")
        wait_for(lambda: app.js("const i = document.getElementById('search-input');"
                                " return document.activeElement === i && i.selectionStart === 0"
                                " && i.selectionEnd === i.value.length"), 5, what="search field focused, text selected")
        xdo("type", "--delay", "20", "chat")
        wait_for(lambda: app.js("return document.getElementById('search-input').value") == "chat", 5,
                 what="typed text replaces the selection")

        xdo("key", "ctrl+alt+space")
        wait_for(lambda: active_window() == xmessage, 5, what="the keyboard back to the other window")
        self.assertFalse(app.js("return document.activeElement === document.getElementById('search-input')"))


if __name__ == "__main__":
    unittest.main()
