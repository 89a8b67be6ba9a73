#!/usr/bin/python3
"""Screenshots of the bar page in a plain WebKitGTK view, for looking at.

Usage:
    xvfb-run -s "-screen 0 1920x1080x24" /usr/bin/python3 tests/e2e/page_screenshots.py [OUTDIR]

OUTDIR defaults to /tmp. One PNG per scene is written there (bar in both
themes at 0 % and 40 % transparency, a narrow 1280 px bar with a long site
name and extra shortcuts, the toast ok/ko, the history dropdown, both panels
in both themes). Needs python3-gi, gir1.2-webkit2-4.1, Xvfb and ImageMagick's
`import`.

The page is loaded from ui/index.html as a file, so i18n.js/renderer.js run
without a host; the scenes then set the visual states by hand and fill the
lists the scripts would normally build with sample entries. The web view is
transparent and sits over a striped backdrop, so whatever the page leaves
unpainted shows the stripes.

Besides the images, each bar scene measures the bar's children and prints
FAIL lines when something sticks out of the 64 px bar or off its right
edge; the exit status is 1 if any scene failed.
"""

import json
import os
import subprocess
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gdk, GLib, Gtk, WebKit2  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE = "file://" + os.path.join(ROOT, "ui", "index.html")

# Stored settings the controller finds at start, so that it draws its own
# lists (custom engines, shortcuts, history) the way a user would see them.
SEED_STORE = r"""
// The page's module script runs after WebKit reports the load finished, and
// draws the bar from the store: a scene must change the page after that.
window.afterStart = (fn) => {
  if (document.readyState === 'complete') fn();
  else addEventListener('load', fn, { once: true });
};
try {
  localStorage.setItem('pb-custom-engines', JSON.stringify([
    {id: '1700000000001', name: 'Wiki', url: 'https://fr.wikipedia.org/w/index.php?search={q}&title=Sp%C3%A9cial:Recherche&ns0=1'},
    {id: '1700000000002', name: 'Qwant', url: 'https://www.qwant.com/?q={q}'}]));
  localStorage.setItem('pb-custom-apps', JSON.stringify([
    {id: '1700000000003', name: 'Navigateur', app: 'firefox', enabled: true},
    {id: '1700000000004', name: 'Musique', app: 'spotify', enabled: false}]));
  // Every scene starts dark, a chosen theme: the desktop's ("auto", none
  // here) would repaint a scene's own once the page has asked for it.
  localStorage.setItem('pb-theme', 'dark');
  localStorage.setItem('pb-history', JSON.stringify(['météo paris', 'recette crêpes',
    'une recherche bien plus longue que la largeur du menu déroulant pour voir la coupure', 'linux']));
} catch (e) {}
"""

# Sample content for whatever the controller did not draw (renderer.js
# missing or broken): same classes as the controller builds.
FILL_LISTS = r"""
afterStart(() => {
  const $ = (id) => document.getElementById(id);
  const mag = '<svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"><circle cx="11" cy="11" r="7"/><line x1="21" y1="21" x2="16.2" y2="16.2"/></svg>';
  const avatar = (l) => 'data:image/svg+xml;utf8,' + encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32"><rect width="32" height="32" rx="7" fill="#7a2fe2"/>' +
    '<text x="16" y="21.5" text-anchor="middle" font-family="Segoe UI, Arial, sans-serif" font-size="16" font-weight="700" fill="#ffffff">' + l + '</text></svg>');
  if (!$('site-current-icon').getAttribute('src')) $('site-current-icon').src = avatar('G');
  const menu = $('site-menu');
  if (!menu.children.length) {
    const groups = [['🔎 Moteurs', ['Google', 'Bing', 'DuckDuckGo']],
                    ['👥 Réseaux sociaux', ['Instagram', 'TikTok', 'X', 'Facebook', 'Reddit', 'LinkedIn']],
                    ['🛍️ Marketplace', ['Amazon', 'eBay', 'Leboncoin', 'Vinted', 'AliExpress']],
                    ['🎬 Médias', ['YouTube', 'Twitch', 'Spotify', 'Netflix']]];
    for (const [g, items] of groups) {
      const h = document.createElement('div'); h.className = 'site-group'; h.textContent = g; menu.appendChild(h);
      for (const n of items) {
        const b = document.createElement('button'); b.className = 'site-item'; b.dataset.site = n.toLowerCase();
        b.innerHTML = '<img class="favicon" alt=""><span></span>';
        b.querySelector('img').src = avatar(n[0]); b.querySelector('span').textContent = n;
        menu.appendChild(b);
      }
    }
  }
  if (!$('engine-list').children.length)
    $('engine-list').innerHTML =
      '<li class="engine-item"><span class="engine-name">Wiki</span><span class="engine-url">https://fr.wikipedia.org/w/index.php?search={q}&amp;title=Sp%C3%A9cial:Recherche&amp;ns0=1</span><button class="engine-del">Supprimer</button></li>' +
      '<li class="engine-item"><span class="engine-name">Qwant</span><span class="engine-url">https://www.qwant.com/?q={q}</span><button class="engine-del">Supprimer</button></li>';
  if (!$('shortcut-list').children.length) {
    const icon = avatar('A');
    let sh = '';
    for (const [n, a] of [['Explorateur', 'Fichiers'], ['Terminal', 'Console']])
      sh += '<li class="shortcut-item base"><img class="shortcut-icon" alt="" src="' + icon + '"><span class="shortcut-name">' + n +
            '</span><span class="shortcut-app">' + a + '</span><span class="shortcut-badge">Par défaut</span></li>';
    for (const [n, a, on] of [['Navigateur', 'firefox', ' checked'], ['Musique', 'spotify', '']])
      sh += '<li class="shortcut-item"><img class="shortcut-icon" alt="" src="' + icon + '">' +
            '<input class="shortcut-input" type="text" value="' + n + '" placeholder="Nom du raccourci">' +
            '<input class="shortcut-input" type="text" value="' + a + '" placeholder="Programme">' +
            '<label class="switch"><input type="checkbox"' + on + '><span class="switch-slider"></span></label>' +
            '<button class="engine-del">Supprimer</button></li>';
    $('shortcut-list').innerHTML = sh;
  }
  const h = $('search-history');
  if (!h.querySelector('.history-item')) {
    h.innerHTML = '<div class="history-head"><span>Historique de recherche</span><button class="history-clear">Effacer</button></div>';
    for (const term of JSON.parse(localStorage.getItem('pb-history') || '["linux"]')) {
      h.insertAdjacentHTML('beforeend', '<button class="history-item">' + mag + '<span></span></button>');
      h.lastElementChild.querySelector('span').textContent = term;
    }
  }
  if (!document.querySelector('.lang-card.active'))
    document.querySelector('.lang-card[data-lang="fr"]').classList.add('active');
});
"""

# Reports every bar child whose box leaves the bar vertically or horizontally.
MEASURE_BAR = r"""
(() => {
  const bar = document.querySelector('.bar');
  const b = bar.getBoundingClientRect();
  const out = [];
  if (Math.round(b.height) !== 64) out.push('bar height ' + b.height);
  for (const el of bar.querySelectorAll('*')) {
    if (el.closest('.history-drop') || el.closest('.apps') && el !== document.getElementById('apps')) continue;
    const r = el.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    const name = el.id ? '#' + el.id : el.tagName.toLowerCase() + (el.className && el.className.baseVal === undefined ? '.' + el.className : '');
    if (r.top < b.top - 0.5 || r.bottom > b.bottom + 0.5) out.push(name + ' vertical ' + r.top + '..' + r.bottom);
    if (r.right > b.right - 15 + 0.5) out.push(name + ' right edge ' + r.right + ' > ' + (b.right - 15));
  }
  const pick = document.getElementById('site-current').getBoundingClientRect().width;
  if (pick < 139.5 || pick > 210.5) out.push('site button width ' + pick);
  return JSON.stringify(out);
})();
"""

# Types `text` into the field in language `lang` with a host that answers
# the calculator, then presses `keys`; the language and theme chosen are not
# kept for the scenes after.
ANSWERS = ("afterStart(() => {"
           "window.__PELLIX__ = {invoke: (cmd) => Promise.resolve(cmd === 'calculate' ? {result: '8'} : cmd === 'search_apps' ? [] : null)};"
           "document.querySelector('.lang-card[data-lang=\"%s\"]').click();"
           "const input = document.getElementById('search-input');"
           "input.focus(); input.value = %s; input.dispatchEvent(new Event('input', {bubbles: true}));"
           "setTimeout(() => { for (const k of [%s]) input.dispatchEvent(new KeyboardEvent('keydown', {key: k, bubbles: true, cancelable: true}));"
           # The storage outlives the scene: the next ones start from the seeded settings.
           " localStorage.removeItem('pb-lang'); localStorage.removeItem('pb-theme'); }, 100);"
           "});")

SCENES = [
    # name, width, height, javascript run after load
    ("bar-dark-0", 1860, 64, "afterStart(() => {"
     "document.documentElement.dataset.theme='dark';"
     "});"),
    ("bar-dark-40", 1860, 64,
     "afterStart(() => {"
     "document.documentElement.dataset.theme='dark';"
     "document.documentElement.style.setProperty('--bar-opacity','0.6');"
     "});"),
    ("bar-light-0", 1860, 64, "afterStart(() => {"
     "document.getElementById('theme-light').click();"
     "});"),
    ("bar-light-40", 1860, 64,
     "afterStart(() => {"
     "document.getElementById('theme-light').click();"
     "document.documentElement.style.setProperty('--bar-opacity','0.6');"
     "});"),
    ("bar-1280", 1280, 64, "afterStart(() => {"
     "document.getElementById('cpu-stats').textContent='CPU 7% · RAM 43%';"
     "});"),
    ("bar-1280-crowded", 1280, 64,
     "afterStart(() => {"
     "document.getElementById('site-current-name').textContent='Un moteur personnalisé au nom vraiment très long';"
     "document.getElementById('cpu-stats').textContent='CPU 100% · RAM 100%';"
     "document.getElementById('weather-temp').textContent='-12°';"
     "for (let i=0;i<8;i++){const b=document.createElement('button');b.className='app-btn app-btn-custom';"
     "b.innerHTML='<img class=\"favicon app-btn-icon\" alt=\"\">';document.getElementById('apps').appendChild(b);}"
     "const v=document.getElementById('voice-btn');v.classList.add('listening');"
     "v.style.animationDelay='-0.3s';v.style.animationPlayState='paused';"
     "});"),
    ("toast-ok", 1860, 64,
     "afterStart(() => {"
     "const t=document.getElementById('toast');t.textContent='Moteur ajouté.';t.className='toast ok';"
     "});"),
    ("toast-ko", 1860, 64,
     "afterStart(() => {"
     "const t=document.getElementById('toast');t.textContent='Rechercher / ouvrir — protocole non autorisé';t.className='toast ko';"
     "});"),
    ("history-dark", 1860, 420,
     "afterStart(() => {"
     "document.getElementById('search-history').classList.remove('hidden');"
     "document.getElementById('search-input').focus();"
     "});"),
    ("history-light-40", 1860, 420,
     "afterStart(() => {"
     "document.getElementById('theme-light').click();"
     "document.documentElement.style.setProperty('--bar-opacity','0.6');"
     "document.getElementById('search-history').classList.remove('hidden');"
     "document.getElementById('search-input').focus();"
     "});"),
    # The list's own answers: a stand-in host answers the calculator, the
    # scene types as the user does (a language first, from the settings).
    ("answers-calc-fr", 1860, 420, ANSWERS % ("fr", "'2+2*3'", "")),
    ("answers-keyword-fr", 1860, 420, ANSWERS % ("fr", "'!yt Lyon'", "")),
    ("answers-session-fr", 1860, 420, ANSWERS % ("fr", "'redem'", "'ArrowDown', 'Enter'")),
    ("answers-keyword-ar", 1860, 420, ANSWERS % ("ar", "'!yt Lyon'", "")),
    ("answers-session-ar", 1860, 420, ANSWERS % ("ar", "'log'", "'ArrowDown'")),
    ("answers-calc-light", 1860, 420, "afterStart(() => document.getElementById('theme-light').click());" + ANSWERS % ("fr", "'15% of 80'", "")),
    ("settings-dark", 720, 840,
     "afterStart(() => {"
     "document.querySelector('.bar').classList.add('hidden-by-modal');"
     "document.getElementById('settings-modal').classList.remove('hidden');"
     "const m=document.getElementById('status-msg');m.textContent='Raccourci ajouté.';m.className='status-msg ok';"
     "});"),
    ("settings-dark-end", 720, 840,
     "afterStart(() => {"
     "document.querySelector('.bar').classList.add('hidden-by-modal');"
     "document.getElementById('settings-modal').classList.remove('hidden');"
     "const b=document.querySelector('#settings-modal .modal-body');b.scrollTop=b.scrollHeight;"
     "});"),
    ("settings-dark-middle", 720, 840,
     "afterStart(() => {"
     "document.querySelector('.bar').classList.add('hidden-by-modal');"
     "document.getElementById('settings-modal').classList.remove('hidden');"
     "document.getElementById('section-engines').scrollIntoView();"
     "document.getElementById('engine-url').focus();"
     "});"),
    ("settings-dark-hotkey", 720, 840,
     "afterStart(() => {"
     "document.querySelector('.bar').classList.add('hidden-by-modal');"
     "document.getElementById('settings-modal').classList.remove('hidden');"
     "const s=document.getElementById('section-hotkey');s.hidden=false;s.classList.remove('hidden');s.scrollIntoView();"
     "const n=document.getElementById('hotkey-note');n.textContent='Ctrl+Alt+K est déjà pris par un autre programme ; Ctrl+Alt+Space reste.';"
     "});"),
    ("settings-light", 720, 840,
     "afterStart(() => {"
     "document.getElementById('theme-light').click();"
     "document.querySelector('.bar').classList.add('hidden-by-modal');"
     "document.getElementById('settings-modal').classList.remove('hidden');"
     "const m=document.getElementById('status-msg');m.textContent='L\\'URL doit contenir {q} et commencer par http(s)://.';m.className='status-msg ko';"
     "});"),
    ("settings-light-end", 720, 840,
     "afterStart(() => {"
     "document.getElementById('theme-light').click();"
     "document.querySelector('.bar').classList.add('hidden-by-modal');"
     "document.getElementById('settings-modal').classList.remove('hidden');"
     "const b=document.querySelector('#settings-modal .modal-body');b.scrollTop=b.scrollHeight;"
     "});"),
    ("picker-dark", 560, 640,
     "afterStart(() => {"
     "document.querySelector('.bar').classList.add('hidden-by-modal');"
     "document.getElementById('site-picker-modal').classList.remove('hidden');"
     "});"),
    ("picker-light", 560, 640,
     "afterStart(() => {"
     "document.getElementById('theme-light').click();"
     "document.querySelector('.bar').classList.add('hidden-by-modal');"
     "document.getElementById('site-picker-modal').classList.remove('hidden');"
     "});"),
    # The keyboard's focus ring (a focus given by script with no pointer used shows it).
    ("focus-bar-dark", 1860, 64, "afterStart(() => {"
     "document.documentElement.dataset.theme='dark';"
     "document.querySelector('#apps .app-btn').focus({ focusVisible: true });"
     "});"),
    ("focus-bar-light", 1860, 64, "afterStart(() => {"
     "document.getElementById('theme-light').click();"
     "document.getElementById('settings-btn').focus({ focusVisible: true });"
     "});"),
    ("focus-settings-dark", 720, 840,
     "afterStart(() => {"
     "document.querySelector('.bar').classList.add('hidden-by-modal');"
     "document.getElementById('settings-modal').classList.remove('hidden');"
     "document.getElementById('weather-enable').focus({ focusVisible: true });"
     "});"),
    ("focus-settings-light", 720, 840,
     "afterStart(() => {"
     "document.getElementById('theme-light').click();"
     "document.querySelector('.bar').classList.add('hidden-by-modal');"
     "document.getElementById('settings-modal').classList.remove('hidden');"
     "setTimeout(() => document.querySelector('#settings-lang-grid .lang-card.active').focus({ focusVisible: true }), 300);"
     "});"),
    ("focus-picker-light", 560, 640,
     "afterStart(() => {"
     "document.getElementById('theme-light').click();"
     "document.querySelector('.bar').classList.add('hidden-by-modal');"
     "document.getElementById('site-picker-modal').classList.remove('hidden');"
     "setTimeout(() => document.querySelector('#site-menu .site-item').focus({ focusVisible: true }), 300);"
     "});"),
]


def backdrop():
    """Diagonal stripes, so that unpainted parts of the page are obvious.

    Drawn by GTK's own CSS, which needs no cairo bindings in Python."""
    css = Gtk.CssProvider()
    css.load_from_data(b"""
        .stripes { background-image: repeating-linear-gradient(45deg,
            #1a8c59 0px, #1a8c59 17px, #f2b326 17px, #f2b326 34px); }
    """)
    box = Gtk.Box()
    ctx = box.get_style_context()
    ctx.add_provider(css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
    ctx.add_class("stripes")
    return box


class Runner:
    """Plays the scenes one after the other in a single window and web view
    (reloading the page for each), which keeps WebKit's processes alive for
    the whole run."""

    def __init__(self, outdir):
        self.outdir = outdir
        self.failures = []
        self.queue = list(SCENES)
        self.scene = None
        self.loop = GLib.MainLoop()

        self.win = Gtk.Window()
        self.win.set_decorated(False)
        self.win.move(0, 0)
        overlay = Gtk.Overlay()
        overlay.add(backdrop())
        # Throw-away storage, seeded before the page's scripts run on every load.
        content = WebKit2.UserContentManager()
        content.add_script(WebKit2.UserScript(
            SEED_STORE, WebKit2.UserContentInjectedFrames.TOP_FRAME,
            WebKit2.UserScriptInjectionTime.START, None, None))
        self.view = WebKit2.WebView(web_context=WebKit2.WebContext.new_ephemeral(),
                                    user_content_manager=content)
        # The page is ES modules, which WebKit loads from file: only when told to.
        self.view.get_settings().set_allow_file_access_from_file_urls(True)
        self.view.set_background_color(Gdk.RGBA(0, 0, 0, 0))
        self.view.connect("load-changed", self.on_load)
        self.view.connect("web-process-terminated", self.on_crash)
        overlay.add_overlay(self.view)
        self.win.add(overlay)

    def start(self):
        GLib.idle_add(self.next_scene)
        self.loop.run()

    def fail(self, text):
        self.failures.append(self.scene[0] + ": " + text)
        print("FAIL", self.scene[0], text)

    def on_crash(self, _view, reason):
        self.fail("web process ended: %s" % reason)
        self.loop.quit()

    def next_scene(self):
        if not self.queue:
            self.loop.quit()
            return False
        self.scene = self.queue.pop(0)
        _name, width, height, _js = self.scene
        self.win.set_size_request(width, height)
        self.win.resize(width, height)
        self.win.show_all()
        self.view.load_uri(PAGE)
        return False

    def on_load(self, view, event):
        if event != WebKit2.LoadEvent.FINISHED:
            return
        js = self.scene[3]
        view.evaluate_javascript("{" + js + "}\n" + FILL_LISTS, -1, None, None, None, self.on_setup)

    def on_setup(self, view, result):
        try:
            view.evaluate_javascript_finish(result)
        except GLib.Error as err:
            self.fail("setup script: " + err.message)
        # Let images decode and 0.2 s transitions settle before measuring.
        GLib.timeout_add(900, self.measure)

    def measure(self):
        name = self.scene[0]
        if name.startswith("bar") or name.startswith("toast"):
            self.view.evaluate_javascript(MEASURE_BAR, -1, None, None, None, self.on_measure)
        else:
            self.capture()
        return False

    def on_measure(self, view, result):
        try:
            problems = json.loads(view.evaluate_javascript_finish(result).to_string())
        except GLib.Error as err:
            problems = ["measure script failed: " + err.message]
        for p in problems:
            self.fail(p)
        self.capture()

    def capture(self):
        # Wait until the page has produced two frames after the scene's changes:
        # on a busy machine the software renderer can lag well behind the DOM.
        self.view.call_async_javascript_function(
            "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
            " return 1;", -1, None, None, None, None, self.on_painted)

    def on_painted(self, view, result):
        try:
            view.call_async_javascript_function_finish(result)
        except GLib.Error:
            pass
        self.win.queue_draw()
        GLib.timeout_add(300, self.grab, None, 0)

    def grab(self, previous, tries):
        name, width, height, _js = self.scene
        path = os.path.join(self.outdir, "page-" + name + ".png")
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+0+0" % (width, height),
                        "+repage", path], check=True)
        with open(path, "rb") as f:
            data = f.read()
        # Keep grabbing until two grabs in a row agree (the frame has settled).
        if data != previous:
            if tries < 10:
                GLib.timeout_add(400, self.grab, data, tries + 1)
                return False
            print("note:", name, "was still changing after 10 grabs")
        print("wrote", path)
        GLib.idle_add(self.next_scene)
        return False


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else "/tmp"
    os.makedirs(outdir, exist_ok=True)
    runner = Runner(outdir)
    runner.start()
    print("%d scenes, %d problems" % (len(SCENES), len(runner.failures)))
    return 1 if runner.failures else 0


if __name__ == "__main__":
    sys.exit(main())
