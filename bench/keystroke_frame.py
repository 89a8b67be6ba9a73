"""From a key press in the search field to the frame that shows the new rows,
in the real page, with 2,000 installed applications.

    /usr/bin/python3 bench/keystroke_frame.py --build build [--entries 2000] [--rounds 3]

The toolbar runs on the private desktop of the end-to-end tests (Xvfb,
openbox, its own D-Bus), its XDG data folders holding only generated desktop
entries. xdotool types words into the field, one key every 150 ms, so that
each key's answer arrives before the next key. Inside the page, the first
keydown listener (capturing, on the window) notes when the key reached the
page (WebKitGTK's event.timeStamp is on another clock than performance.now,
so the key's own time cannot be used; what lies before the page, the X
server and the host's hand-over, is left out); a MutationObserver on the list sees the
rows change; a requestAnimationFrame callback then posts a message, which
runs once that frame's rendering is done: the latency is that moment less
the key's time (WebKit's clock, whole milliseconds). Each change of the rows
counts once, against the latest key before it. Prints the median, p95 and
maximum, and the floor: every key to its next painted frame, rows changed or
not, which is what the web view's drawing costs on this desktop; never a test.
"""
import argparse
import json
import statistics
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import harness  # noqa: E402
from harness import App, wait_for  # noqa: E402

WORDS = ["Calculator", "Calendar", "Terminal", "Editor", "Viewer", "Player", "Browser", "Mail", "Camera", "Maps",
         "Notes", "Scanner", "Settings", "Monitor", "Recorder", "Paint", "Chat", "Music", "Video", "Files"]
TYPED = ["calc", "term", "brow", "notes", "setings", "mon", "paint", "vid", "calendr", "scan"]

PROBE = """
window.__frames = [];
const input = document.getElementById('search-input');
const list = document.getElementById('search-history');
let lastKey = null;
window.__floor = [];
// The floor: every key to the next painted frame, whether the rows changed or not.
window.addEventListener('keydown', () => {
  const key = performance.now();
  lastKey = key;
  requestAnimationFrame(() => {
    const floor = new MessageChannel();
    floor.port1.onmessage = () => window.__floor.push(performance.now() - key);
    floor.port2.postMessage(0);
  });
}, true);
const channel = new MessageChannel();
let waiting = [];
channel.port1.onmessage = () => {
  const now = performance.now();
  for (const key of waiting) window.__frames.push(now - key);
  waiting = [];
};
new MutationObserver(() => {
  if (lastKey === null) return;
  const key = lastKey;
  lastKey = null;
  waiting.push(key);
  requestAnimationFrame(() => channel.port2.postMessage(0));
}).observe(list, { childList: true, subtree: true });
return 1;
"""


def write_entries(folder, count):
    folder.mkdir(parents=True, exist_ok=True)
    for i in range(count):
        a, b = WORDS[i % 20], WORDS[(i // 20) % 20]
        text = (f"[Desktop Entry]\nType=Application\nName={a} {b} {i}\nGenericName={b} tool\n"
                f"Comment=Does {a} things\nKeywords={b};{a};bench;\nExec=true %U\n")
        if i % 10 == 0:
            text += ("Actions=new-window;\n\n[Desktop Action new-window]\nName=New Window\nExec=true --new\n")
        (folder / f"org.bench.App{i}.desktop").write_text(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--entries", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    harness.BINARY = (Path(args.build) / "pellix-toolbar").resolve()
    harness.SESSION = harness.Session()
    try:
        home = Path(tempfile.mkdtemp(prefix="home-", dir=harness.SESSION.dir))
        system = home / "system"
        system.mkdir()
        for name in ("glib-2.0", "mime", "icons", "themes", "fonts", "X11"):
            if Path(f"/usr/share/{name}").exists():
                (system / name).symlink_to(f"/usr/share/{name}")
        write_entries(home / "data" / "applications", args.entries)
        app = App(home=home, env={"XDG_DATA_DIRS": str(system), "XDG_STATE_HOME": str(home / "state")})
        try:
            app.wait_page_ready(30)
            wait_for(lambda: app.mapped("main"), 30, what="bar revealed")
            kind, answer = app.invoke("search_apps", {"query": "cal"})
            assert kind == "ok" and answer["apps"], answer
            app.js(PROBE)
            app.click("#search-input")
            for _ in range(args.rounds):
                for word in TYPED:
                    harness.SESSION.x("xdotool", "key", "ctrl+a", "BackSpace")
                    time.sleep(0.3)
                    harness.SESSION.x("xdotool", "type", "--delay", "150", word)
                    time.sleep(0.5)
            frames = app.js("return window.__frames")
            floor = sorted(app.js("return window.__floor"))
        finally:
            app.stop()
    finally:
        harness.SESSION.close()
    frames.sort()
    p95 = frames[min(len(frames) - 1, int(len(frames) * 0.95))]
    result = {"entries": args.entries, "changes": len(frames), "median_ms": statistics.median(frames),
              "p95_ms": p95, "max_ms": frames[-1],
              "floor_median_ms": statistics.median(floor), "floor_p95_ms": floor[int(len(floor) * 0.95)]}
    print(json.dumps(result))


if __name__ == "__main__":
    main()
