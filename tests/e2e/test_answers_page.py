"""The search list's own answers, driven with real keys: a keyword search
reaches the desktop's opener with the site's address, and the list's rows
and their highlight as the field's combobox reports them."""
import json
import unittest

import harness
from harness import App, wait_for


def xdo(*args):
    return harness.SESSION.x("xdotool", *args)


class Answers(unittest.TestCase):
    def start(self):
        app = App()
        self.addCleanup(app.stop)
        app.wait_page_ready()
        wait_for(lambda: (g := app.geometry("main")) and g["mapped"], 25, what="bar shown")
        return app

    def type_in_field(self, app, text):
        app.click("#search-input")
        wait_for(lambda: app.js("return document.activeElement && document.activeElement.id === 'search-input'"), 5,
                 what="the field has the keyboard")
        xdo("type", "--delay", "20", text)

    def rows(self, app):
        """The list's options as (text, selected), and the field's active descendant."""
        return app.js("const input = document.getElementById('search-input');"
                      " const rows = [...document.querySelectorAll('#search-history [role=option]')]"
                      "   .map((o) => [o.querySelector('span').textContent, o.getAttribute('aria-selected') === 'true']);"
                      " return [rows, input.getAttribute('aria-activedescendant'), input.getAttribute('aria-expanded')]")

    def test_a_keyword_search_opens_the_site(self):
        app = self.start()
        self.type_in_field(app, "!yt Lyon")
        row = "Rechercher « Lyon » sur YouTube"
        rows, active, expanded = wait_for(lambda: (r := self.rows(app)) and r[0][:1] == [[row, True]] and r, 5,
                                          what=f"the keyword row, last {self.rows(app)}")
        self.assertEqual(expanded, "true")
        self.assertTrue(active, "the field names the highlighted row")
        xdo("key", "Return")
        wait_for(lambda: app.opened(), 5, what="xdg-open for the keyword search")
        self.assertEqual(app.opened(), ["https://www.youtube.com/results?search_query=Lyon"])
        self.assertEqual(json.loads(app.js("return localStorage.getItem('pb-history')")), ["!yt Lyon"])

    def test_escape_leaves_the_keyword_row_and_enter_searches_the_selected_site(self):
        app = self.start()
        self.type_in_field(app, "!gh pellix")
        wait_for(lambda: self.rows(app)[0][:1] == [["Rechercher « pellix » sur GitHub", True]], 5, what="the keyword row")
        xdo("key", "Escape")
        wait_for(lambda: self.rows(app)[1] is None, 5, what="no highlighted row")
        self.assertEqual(self.rows(app)[2], "true", "the list stays open")
        xdo("key", "Return")
        wait_for(lambda: app.opened(), 5, what="xdg-open for the search")
        self.assertEqual(app.opened(), ["https://www.google.com/search?q=!gh%20pellix"])

    def test_a_session_row_is_offered_but_not_taken_by_enter(self):
        app = self.start()
        self.type_in_field(app, "verrouiller")
        wait_for(lambda: ["Verrouiller l'écran", False] in self.rows(app)[0], 5, what=f"the lock row, last {self.rows(app)}")
        self.assertIsNone(self.rows(app)[1])
        xdo("key", "Return")
        wait_for(lambda: app.opened(), 5, what="xdg-open for the search")
        self.assertEqual(app.opened(), ["https://www.google.com/search?q=verrouiller"])


if __name__ == "__main__":
    unittest.main()
