/* The toast under the bar: one message at a time, gone after 3.5 s. */
import { $ } from "../dom.js";
import { text } from "../text.js";

const TOAST_MS = 3500;

export function createToastView(doc) {
  const toast = $(doc, "toast");
  const timers = doc.defaultView;
  let timer = null;

  return {
    /** Shows a good or bad message; a newer one replaces it and restarts the time. */
    show(msg, ok) {
      if (!toast) return;
      toast.textContent = text(msg);
      toast.className = "toast " + (ok ? "ok" : "ko");
      timers.clearTimeout(timer);
      timer = timers.setTimeout(() => {
        timer = null;
        toast.className = "toast hidden";
      }, TOAST_MS);
    },
  };
}
