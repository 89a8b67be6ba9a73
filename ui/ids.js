/* Ids of the records the page stores (custom engines and shortcuts). */
import { text } from "./text.js";

/** A fresh id: the creation time `now` in ms, bumped past any record of `list` holding it already. */
export function newId(list, now) {
  const taken = new Set(list.map((r) => text(r.id)));
  let n = now;
  while (taken.has(String(n))) n += 1;
  return String(n);
}
