/* The few DOM helpers the views share. */

/** The element of `doc` with the given id. */
export function $(doc, id) {
  return doc.getElementById(id);
}

/** Binds an event; a missing element is skipped so one bad id cannot stop the page. */
export function on(node, type, handler) {
  if (node) node.addEventListener(type, handler);
  return node;
}

/**
 * One listener on `node` for every descendant matching `selector`, present or
 * added later; `handler(match, event)`.
 */
export function delegate(node, selector, type, handler) {
  on(node, type, (e) => {
    const target = e.target && typeof e.target.closest === "function" ? e.target : null;
    const match = target && target.closest(selector);
    if (match && node.contains(match)) handler(match, e);
  });
}

/** Creates an element of `doc` with optional class names and text. */
export function el(doc, tag, className, content) {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (content != null) node.textContent = content;
  return node;
}

/** Whether a panel, toast or dropdown is displayed (through its `hidden` class). */
export function isShown(node) {
  return !!node && !node.classList.contains("hidden");
}

/** Shows or hides an element through its `hidden` class. */
export function setShown(node, shown) {
  if (node) node.classList.toggle("hidden", !shown);
}

/** Whether Enter was pressed outside an input method composition. */
export function isEnter(e) {
  return e.key === "Enter" && !e.isComposing;
}

/** `handler(event)` when Enter is pressed in `node`. */
export function onEnter(node, handler) {
  on(node, "keydown", (e) => {
    if (isEnter(e)) handler(e);
  });
}
