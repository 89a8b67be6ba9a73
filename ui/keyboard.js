/*
 * Moving around the page with the keyboard alone: which elements Tab
 * reaches, Tab kept inside a panel, arrow keys within a group of controls,
 * and whether the user is working with keys or the pointer right now.
 */

const CANDIDATES = "a[href], button, input, select, textarea, [tabindex]";

/** Whether `node` is out of sight: a hiding class, `hidden` or `inert` on it or above it, or no display. */
function outOfSight(node) {
  if (node.closest(".hidden, .hidden-by-modal, [hidden], [inert]")) return true;
  const win = node.ownerDocument.defaultView;
  for (let n = node; n && n.nodeType === 1; n = n.parentElement) {
    const style = win.getComputedStyle(n);
    if (style.display === "none" || style.visibility === "hidden") return true;
  }
  return false;
}

/** The elements of `root` that Tab reaches, in the order it reaches them (the page uses no positive tabindex). */
export function tabbables(root) {
  if (!root) return [];
  return Array.from(root.querySelectorAll(CANDIDATES)).filter(
    (node) => node.tabIndex >= 0 && !node.disabled && node.getAttribute("tabindex") !== "-1" && !outOfSight(node)
  );
}

/**
 * Keeps Tab and Shift+Tab inside `root`, wrapping from the last element to
 * the first and back: nothing else of the window is reachable while it is
 * shown, and leaving the web view would leave the user nowhere.
 */
export function trapTab(root) {
  if (!root) return;
  root.addEventListener("keydown", (e) => {
    if (e.key !== "Tab" || e.defaultPrevented || e.ctrlKey || e.altKey || e.metaKey) return;
    const stops = tabbables(root);
    if (stops.length === 0) {
      e.preventDefault();
      return;
    }
    const at = stops.indexOf(root.ownerDocument.activeElement);
    const first = stops[0];
    const last = stops[stops.length - 1];
    if (e.shiftKey && at <= 0) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && (at === -1 || at === stops.length - 1)) {
      e.preventDefault();
      first.focus();
    }
  });
}

/** Whether the page is laid out right to left, where Left and Right swap their meaning. */
function rightToLeft(node) {
  const holder = node.closest("[dir]");
  return !!holder && holder.getAttribute("dir").toLowerCase() === "rtl";
}

/**
 * Arrow keys move the focus among the controls of `box` that match
 * `selector`, and only one of them is a Tab stop (the focused one, else the
 * one `current()` names, else the first), so that Tab passes over the group
 * in one step. `columns` (grid) makes Up and Down move by a row; `axis` is
 * "horizontal", "vertical" or "grid". Home and End go to the ends.
 * Returns `refresh()`, for after the group was redrawn.
 */
export function arrowKeys(box, selector, { axis = "horizontal", columns = 1, current = () => null } = {}) {
  if (!box) return () => {};
  // Hidden or not: the group keeps its Tab stop while its panel is closed.
  const items = () => Array.from(box.querySelectorAll(selector));

  function makeStop(stop) {
    for (const item of items()) item.tabIndex = item === stop ? 0 : -1;
  }

  function refresh() {
    const list = items();
    const active = box.ownerDocument.activeElement;
    const kept = list.includes(active) ? active : null;
    const chosen = current();
    makeStop(kept || (chosen && list.includes(chosen) ? chosen : null) || list[0] || null);
  }

  box.addEventListener("focusin", (e) => {
    const item = e.target.closest && e.target.closest(selector);
    if (item && box.contains(item)) makeStop(item);
  });

  box.addEventListener("keydown", (e) => {
    if (e.defaultPrevented || e.ctrlKey || e.altKey || e.metaKey) return;
    const item = e.target.closest && e.target.closest(selector);
    if (!item || !box.contains(item)) return;
    const list = items();
    const at = list.indexOf(item);
    if (at === -1) return;
    const back = rightToLeft(box) ? 1 : -1;
    const steps = {
      Home: -Infinity,
      End: Infinity,
      ...(axis !== "vertical" ? { ArrowLeft: back, ArrowRight: -back } : {}),
      ...(axis !== "horizontal" ? { ArrowUp: -columns, ArrowDown: columns } : {}),
    };
    if (!Object.hasOwn(steps, e.key)) return;
    e.preventDefault();
    const to = Math.max(0, Math.min(list.length - 1, at + steps[e.key]));
    makeStop(list[to]);
    list[to].focus();
  });

  refresh();
  return refresh;
}

/**
 * Whether the last thing the user did was a key press rather than a pointer
 * press: a panel opened from the keyboard puts the focus on a control, one
 * opened with the pointer only on the panel itself.
 */
export function inputModality(doc) {
  let keys = false;
  doc.addEventListener("keydown", () => (keys = true), true);
  doc.addEventListener("pointerdown", () => (keys = false), true);
  doc.addEventListener("mousedown", () => (keys = false), true);
  return { fromKeyboard: () => keys };
}

/**
 * Up and Down move between the rows of a list (`rowSelector` inside `list`):
 * from a control to the control in the same place of the nearest row above
 * or below that has one. Tab still visits every control of every row.
 */
export function rowKeys(list, rowSelector) {
  if (!list) return;
  list.addEventListener("keydown", (e) => {
    if ((e.key !== "ArrowUp" && e.key !== "ArrowDown") || e.defaultPrevented || e.altKey || e.ctrlKey || e.metaKey) return;
    const row = e.target.closest && e.target.closest(rowSelector);
    if (!row || !list.contains(row)) return;
    const rows = Array.from(list.querySelectorAll(rowSelector));
    const place = tabbables(row).indexOf(e.target);
    if (place === -1) return;
    const step = e.key === "ArrowDown" ? 1 : -1;
    for (let at = rows.indexOf(row) + step; at >= 0 && at < rows.length; at += step) {
      const stops = tabbables(rows[at]);
      if (stops.length === 0) continue;
      e.preventDefault();
      stops[Math.min(place, stops.length - 1)].focus();
      return;
    }
  });
}
