"""The bar for someone who uses a screen reader or only the keyboard: an
accessibility client (atspi_client.py, over AT-SPI as a screen reader reads
it) finds every control with a name and the right role, hears a toast, and
sees the search list's state; and from `--focus` the keyboard alone, with
no pointer event at all, moves the bar, reaches the settings, changes the
language and closes the panel."""
import json
import subprocess
import unittest
from pathlib import Path

import harness
from harness import App, wait_for

HERE = Path(__file__).resolve().parent

# The bar's accessibility bridge is on for these runs (the other tests keep it off).
BRIDGE_ON = {"NO_AT_BRIDGE": "0"}

# Counts the presses of a pointer the page receives from here on (a click
# that a key made has no pointer behind it: its detail is 0).
COUNT_POINTER = ("window.__pointerPresses = 0;"
                 " for (const type of ['pointerdown', 'pointerup', 'mousedown', 'mouseup', 'click'])"
                 "   addEventListener(type, (e) => { if (e.isTrusted && (type !== 'click' || e.detail > 0))"
                 "     window.__pointerPresses += 1; }, true);"
                 " return 1")

# Where the keyboard is, as a short name: an id, a program, a language or a panel.
FOCUSED = ("const a = document.activeElement; if (!a || a === document.body) return '(none)';"
           " if (a.id) return a.id; if (a.dataset.app) return 'app:' + a.dataset.app;"
           " if (a.dataset.lang) return 'lang:' + a.dataset.lang;"
           " if (a.getAttribute('role') === 'dialog') return 'dialog:' + a.parentElement.id;"
           " return a.localName + '.' + a.className")


def xdo(*args):
    return harness.SESSION.x("xdotool", *args)


def client(*args, timeout=40):
    """Runs the accessibility client to its end and answers its JSON line."""
    done = subprocess.run(["/usr/bin/python3", str(HERE / "atspi_client.py"), *args], env=harness.SESSION.env,
                          capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        raise AssertionError(f"accessibility client: {done.stderr.strip()}")
    return json.loads(done.stdout.splitlines()[-1])


class Accessibility(unittest.TestCase):
    def start(self, **kwargs):
        app = App(env=BRIDGE_ON, **kwargs)
        self.addCleanup(app.stop)
        app.wait_page_ready()
        wait_for(lambda: app.mapped("main"), 30, what="bar shown")
        return app

    def focus_field(self, app):
        done = app.launch("--focus")
        self.assertEqual(done.returncode, 0, done.stderr)
        bar = app.window_id("main")
        wait_for(lambda: xdo("getactivewindow").stdout.strip() in (bar, str(int(bar, 0))), 10, what="the bar active")
        wait_for(lambda: app.js(FOCUSED) == "search-input", 10, what="the search field focused")

    def test_every_control_has_a_name_and_its_role(self):
        app = self.start()
        nodes = client("tree", str(app.pid))
        by_id = {n["id"]: n for n in nodes if n["id"]}
        # [id, role the client must see, name (None: any non-empty one)]
        expected = [
            ("voice-btn", "push button", "Recherche vocale"),
            ("site-current", "push button", None),
            ("search-btn", "push button", "Rechercher / ouvrir"),
            ("apps", "tool bar", "Programmes"),
            ("weather", "image", None),
            ("always-top-btn", "toggle button", "Toujours au premier plan"),
            ("settings-btn", "push button", "Paramètres"),
            ("minimize-btn", "push button", "Réduire"),
        ]
        for node_id, role, name in expected:
            with self.subTest(node_id):
                self.assertIn(node_id, by_id)
                self.assertEqual(by_id[node_id]["role"], role)
                if name is None:
                    self.assertNotEqual(by_id[node_id]["name"].strip(), "")
                else:
                    self.assertEqual(by_id[node_id]["name"], name)
        # The field is the list's combo box once the list has its pattern; a named entry until then.
        self.assertIn(by_id["search-input"]["role"], ("combo box", "entry"))
        self.assertNotEqual(by_id["search-input"]["name"], "")
        self.assertIn("pressed", by_id["always-top-btn"]["states"])
        self.assertRegex(by_id["weather"]["name"], r"^Météo indisponible$|°C")
        # Whatever else takes the keyboard, and every button, has a name too.
        unnamed = [n for n in nodes
                   if ("focusable" in n["states"] or n["role"] in ("push button", "toggle button", "combo box"))
                   and n["role"] != "document web" and not n["name"].strip()]
        self.assertEqual(unnamed, [])

    def test_the_settings_panel_reads_as_a_dialog_with_named_switches(self):
        app = self.start()
        self.focus_field(app)
        app.js("document.getElementById('settings-btn').focus(); return 1")
        xdo("key", "Return")
        wait_for(lambda: app.js(FOCUSED) == "dialog:settings-modal", 10, what="the panel has the keyboard")
        nodes = client("tree", str(app.pid), "modal-close")
        by_id = {n["id"]: n for n in nodes if n["id"]}
        dialogs = [n for n in nodes if n["role"] == "dialog" and "showing" in n["states"]]
        self.assertEqual([d["name"] for d in dialogs], ["Paramètres"])
        for switch, name in (("weather-enable", "Afficher la météo dans la barre"),
                             ("autostart-enable", "Lancer Pellix Toolbar à l'ouverture de session")):
            with self.subTest(switch):
                self.assertEqual(by_id[switch]["name"], name)
                self.assertEqual(by_id[switch]["role"], "toggle button")
        self.assertIn("checked", by_id["weather-enable"]["states"])
        cards = [n for n in nodes if n["role"] == "toggle button" and n["name"] == "Français"]
        self.assertEqual(len(cards), 1)
        self.assertIn("pressed", cards[0]["states"])

    def test_a_toast_reaches_the_client_as_an_announcement(self):
        app = self.start()
        self.focus_field(app)
        listener = subprocess.Popen(["/usr/bin/python3", str(HERE / "atspi_client.py"), "listen", str(app.pid), "25"],
                                    env=harness.SESSION.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                    text=True)
        self.addCleanup(lambda: (listener.kill(), listener.wait()))
        self.assertEqual(listener.stdout.readline().strip(), "READY")
        # The voice button from the keyboard: this web view has no speech recognition, which a toast says.
        xdo("key", "Tab")
        wait_for(lambda: app.js(FOCUSED) == "voice-btn", 5, what="the voice button focused")
        xdo("key", "Return")
        message = wait_for(lambda: app.js("const t = document.getElementById('toast');"
                                          " return t.classList.contains('hidden') ? '' : t.textContent"),
                           5, what="the toast")
        heard = []

        def hear_it():
            while True:
                line = listener.stdout.readline()
                if not line:
                    return None
                event = json.loads(line)
                heard.append(event)
                if event["text"] == message:
                    return event

        said = hear_it()
        self.assertIsNotNone(said, heard)
        self.assertEqual((said["role"], said["live"]), ("status bar", "polite"))
        # Pressed again while the toast still shows: the new message is heard too, not only seen.
        xdo("key", "Return")
        self.assertIsNotNone(hear_it(), heard)

    def test_from_focus_the_keyboard_alone_changes_the_language(self):
        app = self.start()
        self.assertEqual(app.js(COUNT_POINTER), 1)
        self.focus_field(app)
        # Back to the handle, whose arrows move the bar, and on to the field again.
        xdo("key", "shift+Tab")
        wait_for(lambda: app.js(FOCUSED) == "div.drag-handle", 5, what="the handle focused")
        before = app.geometry("main")
        xdo("key", "Down")
        wait_for(lambda: app.geometry("main")["y"] == before["y"] + 10, 5, what="the bar 10 px lower")
        self.assertEqual(app.geometry("main")["x"], before["x"])
        xdo("key", "Tab")
        wait_for(lambda: app.js(FOCUSED) == "search-input", 5, what="the field focused again")
        # Tab along the bar to the settings button: the order is the bar's reading order.
        path = []
        for _ in range(12):
            xdo("key", "Tab")
            wait_for(lambda: app.js(FOCUSED) != (path[-1] if path else "search-input"), 5, what="the focus moved")
            path.append(app.js(FOCUSED))
            if path[-1] == "settings-btn":
                break
        self.assertEqual(path, ["voice-btn", "site-current", "search-btn", "app:explorer.exe", "weather",
                                "always-top-btn", "settings-btn"])
        xdo("key", "Return")
        wait_for(lambda: app.js(FOCUSED) == "dialog:settings-modal", 10, what="the settings panel has the keyboard")
        # Tab to the language cards, which Tab reaches once, on the chosen language.
        for _ in range(15):
            xdo("key", "Tab")
            wait_for(lambda: app.js(FOCUSED) != "dialog:settings-modal", 5, what="the focus moved")
            if app.js(FOCUSED).startswith("lang:"):
                break
        self.assertEqual(app.js(FOCUSED), "lang:fr")
        xdo("key", "Right")
        wait_for(lambda: app.js(FOCUSED) == "lang:en", 5, what="the arrow moved to English")
        xdo("key", "Return")
        wait_for(lambda: app.js("return localStorage.getItem('pb-lang')") == "en", 5, what="English chosen")
        self.assertEqual(app.js("return document.getElementById('modal-close').title"), "Close")
        xdo("key", "Escape")
        wait_for(lambda: app.js("return document.getElementById('settings-modal').classList.contains('hidden')"),
                 10, what="the panel closed")
        wait_for(lambda: app.js(FOCUSED) == "settings-btn", 5, what="the keyboard back on the settings button")
        wait_for(lambda: (g := app.geometry("main")) and g["height"] == 64, 10, what="the bar back")
        self.assertEqual(app.js("return window.__pointerPresses"), 0)

    def test_typing_shows_the_list_state_to_the_client(self):
        app = self.start()
        app.js("localStorage.setItem('pb-history', JSON.stringify(['linux', 'lyon'])); return 1")
        self.focus_field(app)
        xdo("type", "--delay", "30", "l")
        wait_for(lambda: app.js("return document.getElementById('search-input').getAttribute('aria-expanded')")
                 == "true", 5, what="the list open")
        xdo("key", "Down")
        active = wait_for(lambda: app.js("return document.getElementById('search-input')"
                                         ".getAttribute('aria-activedescendant')"), 5, what="an active option")
        nodes = client("tree", str(app.pid))
        field = next(n for n in nodes if n["id"] == "search-input")
        self.assertEqual(field["role"], "combo box")
        self.assertNotEqual(field["name"], "")
        self.assertIn("expanded", field["states"])
        option = next(n for n in nodes if n["id"] == active)
        self.assertEqual(option["role"], "list item")
        self.assertNotEqual(option["name"], "")
        self.assertTrue({"selected", "focused"} & set(option["states"]), option)
