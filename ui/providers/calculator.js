/*
 * The calculator's row: the host works out arithmetic, percentages and
 * units for a text with a digit in it ("2+2*3", "10 km to mi") and answers
 * null when the text is no calculation. The row comes first, highlighted:
 * Enter copies the result.
 */
import { oneAtATime } from "./index.js";
import { keywordSearch } from "../sites.js";
import { errorText } from "../text.js";

// The host loads its calculator on the first text that has a digit: a text
// without one is never sent, so "firefox" costs nothing.
const DIGIT = /\p{Nd}/u;

/** `toast(message, ok)` says the result was copied, or why not; `store` holds the custom engines' keywords. */
export function createCalculatorProvider({ host, store, language, toast }) {
  // The page's language says how "1,5" reads: 1.5 in French, nothing in English.
  const calculate = oneAtATime(async (text) => {
    const answer = await host.invoke("calculate", { text, language: language.code });
    return answer && typeof answer.result === "string" && answer.result ? answer.result : null;
  });

  return ({ close }) => ({
    section: "calc",
    answer(text) {
      // "!yt top 10" is a keyword search, whose row must stay first and highlighted.
      if (!DIGIT.test(text) || keywordSearch(text, store.customEngines)) return [];
      return calculate(text).then((result) =>
        result ? [{ key: "result", text: "= " + result, result, hint: () => language.t("answers.copy"), icon: "calc", auto: true }] : []
      );
    },
    async activate(row) {
      try {
        await host.invoke("copy_text", { text: row.result });
        close();
        toast(language.t("answers.copied"), true);
      } catch (err) {
        toast(() => errorText(err, language), false);
      }
    },
  });
}
