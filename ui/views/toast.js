/* The toast under the bar: one message at a time, gone after 3.5 s. */
import { $ } from "../dom.js";
import { text } from "../text.js";

const TOAST_MS = 3500;

export function createToastView(doc) {
  const toast = $(doc, "toast");
  const timers = doc.defaultView;
  let timer = null;
  let message = null;

  const textOf = (msg) => text(typeof msg === "function" ? msg() : msg);

  /** `run` after two frames are drawn (a short wait where no frames are drawn). */
  function afterTwoFrames(run) {
    if (typeof timers.requestAnimationFrame !== "function") return timers.setTimeout(run, 32);
    return timers.requestAnimationFrame(() => timers.requestAnimationFrame(run));
  }

  return {
    /**
     * Shows a good or bad message; a newer one replaces it and restarts the
     * time. A function as `msg` gives the text, asked again by redraw().
     */
    show(msg, ok) {
      if (!toast) return;
      // The toast is a live region, which a screen reader hears when it
      // appears. A message that replaces one still shown changes only text,
      // which the web view does not announce: the toast is taken out for two
      // frames, so that it appears again with the new message.
      const replacing = !toast.classList.contains("hidden");
      message = msg;
      toast.textContent = textOf(msg);
      toast.className = "toast " + (ok ? "ok" : "ko");
      if (replacing) {
        toast.style.display = "none";
        afterTwoFrames(() => toast.style.removeProperty("display"));
      }
      timers.clearTimeout(timer);
      timer = timers.setTimeout(() => {
        timer = null;
        message = null;
        toast.className = "toast hidden";
      }, TOAST_MS);
    },
    /** Writes the showing message again (in a language just chosen), keeping its time. */
    redraw() {
      if (toast && timer !== null && typeof message === "function") toast.textContent = textOf(message);
    },
  };
}
