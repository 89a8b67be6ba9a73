/* Speech input: what is said goes into the search field and is searched. */

/**
 * `win` gives the web view's speech recognition; `view` is the search view;
 * `search(said)` puts what was said in the field and searches it; `toast(message, ok)` reports a missing recognition.
 */
export function createVoice({ win, language, view, search, toast }) {
  let recognition = null;
  let listening = false;

  /** Stops speech input and forgets the recognition. */
  function stop() {
    listening = false;
    view.setListening(false);
    const rec = recognition;
    recognition = null;
    if (rec) {
      try {
        rec.abort();
      } catch (_) {
        /* already finished */
      }
    }
  }

  /** Starts speech input, or stops it when it is already listening. */
  function toggle() {
    const Recognition = win.SpeechRecognition || win.webkitSpeechRecognition || null;
    if (!Recognition) {
      toast(language.t("voice.unsupported"), false);
      return;
    }
    if (listening) {
      stop();
      return;
    }
    // A recognition that has not reported its start yet is replaced, not left running.
    if (recognition) stop();
    let rec;
    try {
      rec = new Recognition();
    } catch (_) {
      toast(language.t("voice.unsupported"), false);
      return;
    }
    rec.lang = language.code;
    rec.interimResults = false;
    rec.maxAlternatives = 1;
    // Events of a recognition that has since been replaced are ignored.
    rec.onstart = () => {
      if (recognition !== rec) return;
      listening = true;
      view.setListening(true);
    };
    rec.onresult = (ev) => {
      if (recognition !== rec) return;
      const alt = ev && ev.results && ev.results[0] && ev.results[0][0];
      search(alt && typeof alt.transcript === "string" ? alt.transcript.trim() : "");
    };
    rec.onerror = () => {
      if (recognition === rec) stop();
    };
    rec.onend = () => {
      if (recognition === rec) stop();
    };
    recognition = rec;
    try {
      rec.start();
    } catch (_) {
      stop();
    }
  }

  return { toggle };
}
