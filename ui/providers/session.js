/*
 * The session's actions: lock, log out, suspend, restart, power off, found
 * by their names and a few other words in the page's language and in
 * English. They are never highlighted by themselves; log out, restart and
 * power off ask first (the row's text changes) and run only on a second,
 * deliberate press within a few seconds: a key held down, a double click or
 * a press right after the question never answers it.
 */
import { t } from "../i18n.js";
import { errorText } from "../text.js";

/** How long a row waits for the second Enter. */
export const CONFIRM_MS = 4000;

/**
 * How long after the question a press is still taken as part of the one
 * that asked: the second click of a slow double click, a bounce, a press
 * made before the question could be read.
 */
export const SETTLE_MS = 500;

// The host's names of the actions, in list order, with English words every
// page language also understands (the English names come from the English
// dictionary).
const ACTIONS = Object.freeze([
  { action: "lock", confirm: false, words: ["lock", "lock screen", "screen lock"] },
  { action: "logout", confirm: true, words: ["logout", "log out", "log off", "sign out"] },
  { action: "suspend", confirm: false, words: ["suspend", "sleep"] },
  { action: "reboot", confirm: true, words: ["reboot", "restart"] },
  { action: "poweroff", confirm: true, words: ["shutdown", "shut down", "power off", "poweroff", "turn off"] },
]);

// Fewer letters than this match only a whole word: "re" is not yet "restart".
const MIN_PREFIX = 3;

/** Text as matched: lower case, without accents, one kind of apostrophe, single spaces. */
function fold(value) {
  return value
    .normalize("NFD")
    // Latin accents only: the marks of other scripts are part of their letters.
    .replace(/[\u0300-\u036f]/g, "")
    .normalize("NFC")
    .toLocaleLowerCase()
    .replace(/[’‘`´]/g, "'")
    .replace(/\s+/g, " ")
    .trim();
}

/** Whether `query` (folded) names one of `phrases` (folded): the whole of one, or the start of one. */
function names(query, phrases) {
  const long = [...query].length >= MIN_PREFIX;
  return phrases.some((phrase) => phrase === query || (long && phrase.startsWith(query)));
}

/** The comma-separated words of `key` in `lang`, and its name. */
function phrasesOf(action, lang) {
  const words = t(`session.${action}.words`, lang);
  const list = words === `session.${action}.words` ? [] : words.split(",");
  return [t(`session.${action}`, lang), ...list];
}

/** `toast(message, ok)` says why an action did not happen; `timers` holds the confirmation's time. */
export function createSessionProvider({ host, language, toast, timers }) {
  return ({ refresh, clear }) => {
    // The action waiting for its second Enter, and the text it was asked for.
    let armed = null;
    let asked = "";

    function disarm() {
      if (!armed) return;
      timers.clearTimeout(armed.timer);
      timers.clearTimeout(armed.settle);
      armed = null;
    }

    function arm(action) {
      disarm();
      const question = {
        action,
        text: asked,
        ready: false,
        settle: timers.setTimeout(() => {
          question.ready = true;
        }, SETTLE_MS),
        timer: timers.setTimeout(() => {
          disarm();
          refresh();
        }, CONFIRM_MS),
      };
      armed = question;
    }

    async function run(action) {
      disarm();
      try {
        await host.invoke("session_action", { action });
        clear();
      } catch (err) {
        toast(() => errorText(err, language), false);
      }
    }

    return {
      section: "session",
      answer(text) {
        asked = text;
        if (armed && armed.text !== text) disarm();
        const query = fold(text);
        if (!query) return [];
        const rows = [];
        for (const { action, confirm, words } of ACTIONS) {
          const phrases = [...phrasesOf(action, language.code), ...phrasesOf(action, "en"), ...words].map(fold);
          if (!names(query, phrases)) continue;
          const asking = armed && armed.action === action;
          rows.push({
            key: action,
            action,
            confirm,
            icon: action,
            text: () => (asking ? language.t("session.confirm").replace("{action}", () => language.t(`session.${action}`)) : language.t(`session.${action}`)),
            asking,
          });
        }
        return rows;
      },
      /** `press.repeated`: the press goes on from an earlier one (a key held down, a double click's later clicks). */
      activate(row, press = {}) {
        // Such a press is no decision of its own: it neither asks nor answers.
        if (press.repeated) return;
        const asking = armed && armed.action === row.action;
        if (asking && !armed.ready) return;
        if (!row.confirm || asking) {
          run(row.action);
          refresh();
          return;
        }
        arm(row.action);
        refresh();
      },
    };
  };
}
