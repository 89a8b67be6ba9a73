"""The command bridge from the real page: answers, refusals, bad input,
quitting, and storage that survives a restart."""
import json
import time
import unittest

from harness import App, wait_for


class Bridge(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = App()
        cls.app.wait_page_ready()

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()

    def test_answers_and_errors(self):
        app = self.app
        cases = [
            ("window_control", {"action": "close"}, ("error", None)),  # a command no longer offered
            ("set_autostart", {"enabled": "true"}, ("error", None)),
            ("Get_autostart", {}, ("error", None)),
            ("no_such_command", {"x": [1, {"y": None}]}, ("error", None)),
            ("close_splash", {}, ("ok", None)),
        ]
        for command, args, (kind, value) in cases:
            with self.subTest(command=command, args=args):
                answer = app.invoke(command, args)
                self.assertEqual(answer[0], kind, answer)
                if kind == "ok":
                    self.assertEqual(answer[1], value)
                else:
                    self.assertIsInstance(answer[1], str, "errors carry the host's text")
                    self.assertIn(command, answer[1])
        # What a refusal is on the page: the host's code beside its text.
        refusals = [
            ("no_such_command", {}, "unknown_command"),
            ("set_autostart", {"enabled": "true"}, "bad_argument"),
            ("open_app", {"appName": "taskmgr.exe"}, "app_not_found"),
        ]
        for command, args, code in refusals:
            with self.subTest(command=command):
                error = app.js("try { await window.__PELLIX__.invoke(%r, %s); return 'ran'; } catch (e) { return e; }"
                               % (command, json.dumps(args)))
                self.assertEqual(error["code"], code, error)
                self.assertIsInstance(error["message"], str, error)
                self.assertTrue(error["message"], error)
        self.assertIsNone(app.proc.poll(), "bad input never brings the host down")

    def test_permissions(self):
        app = self.app
        ok = app.js("const p = await window.__PELLIX__.invoke('window.position'); return [typeof p.x, typeof p.y]")
        self.assertEqual(ok, ["number", "number"])
        self.assertEqual(app.js("return Object.keys(window.__PELLIX__)"), ["invoke"])
        # Only the table: what it lacks is refused, however it is asked.
        for op in ("window.set_size", "window.show", "window.hide", "window.set_focus", "window.set_decorations",
                   "webview.create", "window.create"):
            with self.subTest(op=op):
                answer = app.js("try { await window.__PELLIX__.invoke(%r, {width: 10, height: 10}); return 'ran'; }"
                                " catch (e) { return e; }" % op)
                self.assertEqual(answer["code"], "unknown_command", answer)
                self.assertIn(op, answer["message"], "the message names what was refused")
        # A document of another origin (here an opaque one in a frame) is
        # refused whatever it sends.
        answer = app.js("""
            const frame = document.createElement('iframe');
            frame.srcdoc = '<p>x</p>';
            document.body.appendChild(frame);
            while (!frame.contentWindow || !frame.contentWindow.webkit) await new Promise(r => setTimeout(r, 20));
            const handler = frame.contentWindow.webkit.messageHandlers.pellix;
            let answer;
            try { answer = await handler.postMessage(JSON.stringify({op: 'invoke', cmd: 'close_window', args: {}})); }
            catch (e) { answer = 'refused: ' + JSON.parse(e.message).code; }
            frame.remove();
            return answer;""")
        self.assertEqual(answer, "refused: not_allowed")
        self.assertIsNone(app.proc.poll())
        # The opener service takes web addresses only.
        answer = app.js("try { await window.__PELLIX__.invoke('open_link', {url: 'file:///etc/passwd'}); return 'ran'; }"
                        " catch (e) { return e.code; }")
        self.assertEqual(answer, "opener")
        self.assertEqual(app.js("await window.__PELLIX__.invoke('open_link', {url: 'https://example.org/'}); return 1"), 1)
        wait_for(lambda: "https://example.org/" in app.opened(), 5, what="xdg-open called")
        self.assertFalse(any("file:" in line for line in app.opened()))

    def test_main_frame_never_leaves_our_origin(self):
        app = self.app
        app.js("location.href = 'https://example.org/elsewhere'; return 1")
        wait_for(lambda: app.js("return 1") == 1, 5)
        self.assertTrue(app.js("return location.href").startswith("pellix://localhost/"))
        self.assertEqual(app.js("const r = await fetch('/no/such/file.txt'); return r.status"), 404)
        self.assertEqual(app.js("const r = await fetch('/styles.css'); return r.headers.get('content-type')"),
                         "text/css; charset=utf-8")


class Lifetime(unittest.TestCase):
    def test_close_window_quits_with_zero(self):
        with App() as app:
            app.wait_page_ready()
            app.send("await window.__PELLIX__.invoke('close_window')")
            self.assertEqual(app.wait_exit(10), 0)

    def test_storage_survives_restart(self):
        with App() as first:
            first.wait_page_ready()
            first.js("localStorage.setItem('pb-e2e-probe', 'kept'); return 1")
            first.send("await window.__PELLIX__.invoke('close_window')")
            self.assertEqual(first.wait_exit(10), 0)
        # A large write in the same turn as the request to quit is on disk
        # when the program has ended: every round checks the one before.
        home, previous = first.home, None
        rounds = 20
        for round in range(rounds + 1):
            with App(home=home) as app:
                app.wait_page_ready()
                self.assertEqual(app.js("return localStorage.getItem('pb-e2e-probe')"), "kept")
                if previous:
                    self.assertEqual(app.js("const v = localStorage.getItem('pb-e2e-large') || '';"
                                            " return [v.length, v.slice(0, 1)]"), list(previous),
                                     f"the value written before quitting in round {round}")
                if round == rounds:
                    break
                # 2 and 3 MiB in turn, each of another letter.
                previous = ((2 + round % 2) << 20, "abcdefghijklmnopqrst"[round])
                app.send("localStorage.setItem('pb-e2e-large', %r.repeat(%d));"
                         " await window.__PELLIX__.invoke('close_window')" % (previous[1], previous[0]))
                self.assertEqual(app.wait_exit(10), 0)


class Opener(unittest.TestCase):
    def test_only_links_the_user_clicked_go_to_the_desktops_browser(self):
        app = App()
        self.addCleanup(app.stop)
        app.wait_page_ready()
        wait_for(lambda: app.mapped("main") and app.window_id("splash") is None, 30, what="bar revealed")
        # Each control starts a load of another origin from a real click: a
        # frame, a form aimed at a new window, a plain link, a mail link for
        # a new window (the injected listener's road), a plain phone link
        # (the navigation policy's road) and a file link for a new window,
        # which neither road hands over.
        app.js("""
            const box = document.createElement('div');
            box.style.cssText = 'position:fixed;left:300px;top:10px;z-index:99999;display:flex;gap:20px;background:#fff';
            box.innerHTML = '<button id="t-frame">frame</button><button id="t-form">form</button>'
                + '<a id="t-link" href="https://example.org/link">link</a>'
                + '<a id="t-mail" href="mailto:someone@example.org" target="_blank">mail</a>'
                + '<a id="t-tel" href="tel:+33123456">tel</a>'
                + '<a id="t-file" href="file:///etc/passwd" target="_blank">file</a>';
            document.body.appendChild(box);
            document.getElementById('t-frame').addEventListener('click', () => {
              const f = document.createElement('iframe');
              f.src = 'https://example.org/frame';
              document.body.appendChild(f);
            });
            document.getElementById('t-form').addEventListener('click', () => {
              const form = document.createElement('form');
              form.action = 'https://example.org/form';
              form.target = '_blank';
              document.body.appendChild(form);
              form.submit();
            });
            return 1""")
        app.click("#t-frame")
        app.click("#t-form")
        app.click("#t-link")
        app.click("#t-mail")
        app.click("#t-tel")
        app.click("#t-file")
        wait_for(lambda: len(app.opened()) >= 3, 5, what="the links handed to xdg-open")
        time.sleep(0.5)  # room for a late, wrong hand-over to show up
        self.assertEqual(sorted(app.opened()),
                         ["https://example.org/link", "mailto:someone@example.org", "tel:+33123456"])


if __name__ == "__main__":
    unittest.main()
