// Contrast of the two themes, computed from the colours styles.css gives
// them: text 4.5:1, icons and the focus ring 3:1 (WCAG AA), at the default
// transparency (the bar's background opaque).

import { test, describe } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { UI } from "./helpers/page.js";

const CSS = fs.readFileSync(path.join(UI, "styles.css"), "utf8");

/** The custom properties of the first rule whose selector is exactly `selector`. */
function tokens(selector) {
  for (const match of CSS.matchAll(/([^{}]+)\{([^}]*)\}/g)) {
    const selectors = match[1].replace(/\/\*[\s\S]*?\*\//g, "").split(",").map((s) => s.trim());
    if (!selectors.includes(selector)) continue;
    const props = {};
    for (const [, name, value] of match[2].replace(/\/\*[\s\S]*?\*\//g, "").matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)) {
      props[name] = value.trim();
    }
    return props;
  }
  throw new Error("no rule for " + selector);
}

/** A theme's properties: the shared ones, overridden by the theme's own. */
function theme(name) {
  return { ...tokens(":root"), ...tokens(`:root[data-theme="${name}"]`) };
}

/** A colour of the theme (a literal, or var(--x) followed to its literal) as [r, g, b, a]. */
function colour(props, value) {
  let v = value.trim();
  for (let i = 0; i < 5; i += 1) {
    const ref = v.match(/^var\((--[\w-]+)\)$/);
    if (!ref) break;
    assert.ok(ref[1] in props, `${ref[1]} is defined`);
    v = props[ref[1]];
  }
  let m = v.match(/^#([0-9a-f]{6})$/i);
  if (m) return [0, 2, 4].map((i) => parseInt(m[1].slice(i, i + 2), 16)).concat(1);
  m = v.match(/^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/);
  if (m) return [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])];
  throw new Error("not a colour: " + value);
}

/** Layers painted from the top one down to an opaque one, as one opaque colour. */
function paint(props, layers) {
  const [top, ...below] = layers.map((l) => colour(props, l));
  let out = below.length ? paint(props, layers.slice(1)) : [255, 255, 255, 1];
  const a = top[3];
  out = [0, 1, 2].map((i) => top[i] * a + out[i] * (1 - a));
  return [...out, 1];
}

function luminance([r, g, b]) {
  const lin = (c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

function ratio(fg, bg) {
  const [hi, lo] = [luminance(fg), luminance(bg)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

const TEXT = 4.5;
const ICON = 3;
const RED_TINT = "rgba(255, 77, 77, 0.12)";

// [what, foreground, background layers from the top down, minimum]
const PAIRS = [
  ["search text and temperature on the bar", "var(--text)", ["var(--bar-bg)"], TEXT],
  ["stats line on the bar", "var(--text-dim)", ["var(--bar-bg)"], TEXT],
  ["search placeholder", "var(--text-dim)", ["var(--input-bg)", "var(--bar-bg)"], TEXT],
  ["site button", "var(--text)", ["var(--input-bg)", "var(--bar-bg)"], TEXT],
  ["panel and toast text", "var(--text)", ["var(--bg-soft)"], TEXT],
  ["hints and subtitles", "var(--text-dim)", ["var(--bg-soft)"], TEXT],
  ["settings placeholders", "var(--text-dim)", ["var(--input-bg)", "var(--bg-soft)"], TEXT],
  ["section titles, group heads, links, good messages", "var(--violet-300)", ["var(--bg-soft)"], TEXT],
  ["chosen language card", "var(--violet-300)", ["var(--input-bg-focus)", "var(--bg-soft)"], TEXT],
  ["default shortcut badge", "var(--violet-300)", ["var(--input-bg-focus)", "var(--input-bg)", "var(--bg-soft)"], TEXT],
  ["error messages and toasts", "var(--danger)", ["var(--bg-soft)"], TEXT],
  ["delete buttons", "var(--danger)", [RED_TINT, "var(--input-bg)", "var(--bg-soft)"], TEXT],
  ["white on the primary gradient", "#ffffff", ["var(--violet-500)"], TEXT],
  ["icon and program buttons", "var(--text-dim)", ["var(--bar-bg)"], ICON],
  ["hovered icon buttons", "var(--violet-300)", ["var(--hover)", "var(--bar-bg)"], ICON],
  ["always on top, on", "var(--violet-400)", ["var(--bar-bg)"], ICON],
  ["close button, hovered", "var(--danger)", [RED_TINT, "var(--bg-soft)"], ICON],
  ["focus ring on the bar", "var(--focus-ring)", ["var(--bar-bg)"], ICON],
  ["focus ring in a panel", "var(--focus-ring)", ["var(--bg-soft)"], ICON],
  ["focus ring on a panel's backdrop", "var(--focus-ring)", ["var(--bg)"], ICON],
  ["focus ring on a field", "var(--focus-ring)", ["var(--input-bg)", "var(--bg-soft)"], ICON],
];

describe("contrast in both themes", () => {
  for (const name of ["dark", "light"]) {
    test(name, () => {
      const props = theme(name);
      const low = [];
      for (const [what, fg, layers, min] of PAIRS) {
        const r = ratio(paint(props, [fg]), paint(props, layers));
        if (r < min) low.push(`${what}: ${r.toFixed(2)} < ${min}`);
      }
      assert.deepEqual(low, []);
    });
  }

  test("the measure itself: black on white is 21:1, a colour on itself 1:1", () => {
    assert.equal(ratio([0, 0, 0], [255, 255, 255]).toFixed(2), "21.00");
    assert.equal(ratio([122, 47, 226], [122, 47, 226]), 1);
    // A half-transparent layer is mixed with what is under it.
    assert.deepEqual(paint({}, ["rgba(0, 0, 0, 0.5)", "#ffffff"]).map(Math.round), [128, 128, 128, 1]);
  });

  test("the focus ring is drawn in the ring colour the table measures", () => {
    const rule = CSS.match(/(^|\n):focus-visible\s*\{([^}]*)\}/);
    assert.ok(rule, "a :focus-visible rule");
    assert.match(rule[2], /outline:\s*2px solid var\(--focus-ring\)/);
  });
});
