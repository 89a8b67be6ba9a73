/*
 * Names that only a screen reader reads (`aria-label`), kept in the page's
 * language: an element of the markup names its text key in `data-i18n-label`.
 */

export function createLabels(doc, language) {
  function draw() {
    for (const node of doc.querySelectorAll("[data-i18n-label]")) {
      node.setAttribute("aria-label", language.t(node.getAttribute("data-i18n-label")));
    }
  }
  language.onChange(draw);
  draw();
}
