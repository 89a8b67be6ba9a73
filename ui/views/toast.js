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

  return {
    /**
     * Shows a good or bad message; a newer one replaces it and restarts the
     * time. A function as `msg` gives the text, asked again by redraw().
     */
    show(msg, ok) {
      if (!toast) return;
      message = msg;
      toast.textContent = textOf(msg);
      toast.className = "toast " + (ok ? "ok" : "ko");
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
