/*
 * The keyboard shortcut row of the settings panel: the combination, the
 * button that records another, and a note on how the desktop handles it.
 * While recording, every key goes to the recorder and nowhere else.
 */
import { $, on } from "../dom.js";

export function createHotkeyView(doc, language) {
  const keys = $(doc, "hotkey-keys");
  const button = $(doc, "hotkey-record");
  const note = $(doc, "hotkey-note");
  let label = "";
  /** The note as dictionary keys with their values: [{ key, vars }], and whether it reports a failure. */
  let lines = [];
  let failure = false;
  let recording = false;
  let onKey = () => {};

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
  doc.defaultView.addEventListener(
    "keydown",
    (e) => {
      if (!recording) return;
      e.preventDefault();
      e.stopPropagation();
      onKey(e);
    },
    true,
  );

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
  };
}
