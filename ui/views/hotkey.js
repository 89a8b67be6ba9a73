/*
 * The keyboard shortcut row of the settings panel: the combination, the
 * button that records another, and a note on how the desktop handles it.
 * While recording, every key goes to the recorder and nowhere else; the
 * recording ends when the row goes out of sight or the window loses the
 * keyboard, so that keys meant for something else never become the shortcut.
 */
import { $, isShown, on } from "../dom.js";

export function createHotkeyView(doc, language) {
  const keys = $(doc, "hotkey-keys");
  const button = $(doc, "hotkey-record");
  const note = $(doc, "hotkey-note");
  const panel = $(doc, "settings-modal");
  const win = doc.defaultView;
  let label = "";
  /** The note as dictionary keys with their values: [{ key, vars }], and whether it reports a failure. */
  let lines = [];
  let failure = false;
  let recording = false;
  let onKey = () => {};
  let onInterrupt = () => {};

  /** Ends a recording the user did not end: the row hidden, the keyboard gone. */
  function interrupt() {
    if (!recording) return;
    recording = false;
    draw();
    onInterrupt();
  }

  const fill = (key, vars = {}) => language.t(key).replace(/\{(\w+)\}/g, (_, name) => String(vars[name] ?? ""));

  function draw() {
    if (keys) {
      keys.textContent = recording ? language.t("hotkey.recording") : label || language.t("hotkey.none");
      keys.classList.toggle("recording", recording);
    }
    if (button) button.textContent = language.t(recording ? "hotkey.cancel" : "hotkey.record");
    if (note) {
      note.textContent = lines.map((line) => fill(line.key, line.vars)).join(" ");
      note.classList.toggle("ko", failure && lines.length > 0);
    }
  }
  language.onChange(draw);

  // Captured on the window, before the page's own key handlers (Escape
  // would close the panel), and kept from reaching them.
  win.addEventListener(
    "keydown",
    (e) => {
      if (!recording) return;
      // However the panel was hidden, a key pressed out of its sight is not for the recorder.
      if (panel && !isShown(panel)) return interrupt();
      e.preventDefault();
      e.stopPropagation();
      onKey(e);
    },
    true,
  );
  win.addEventListener("blur", interrupt);
  if (panel && win.MutationObserver)
    new win.MutationObserver(() => {
      if (!isShown(panel)) interrupt();
    }).observe(panel, { attributes: true, attributeFilter: ["class"] });

  return {
    isRecording: () => recording,
    /** The combination as shown (already spelled for the user), with no note. */
    show(text) {
      label = text;
      draw();
    },
    /** A note of one or more sentences: [{ key, vars }]; `isFailure` draws it as an error. */
    showNote(noteLines, isFailure = false) {
      lines = noteLines;
      failure = isFailure;
      draw();
    },
    /** Whether the record button can be used (it cannot where the desktop binds keys itself). */
    setRecordable(can) {
      if (button) button.disabled = !can;
    },
    startRecording() {
      recording = true;
      draw();
    },
    stopRecording() {
      recording = false;
      draw();
    },
    /** `handler()` on the record (or cancel) button. */
    bindRecord(handler) {
      on(button, "click", () => handler());
    },
    /** `handler(keydownEvent)` for each key pressed while recording. */
    bindKey(handler) {
      onKey = handler;
    },
    /** `handler()` when the recording ends because the row was hidden or the window lost the keyboard. */
    bindInterrupt(handler) {
      onInterrupt = handler;
    },
  };
}
