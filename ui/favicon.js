/* Site icons: three favicon services in turn, then a letter avatar. */
import { encodeQuery, text } from "./text.js";

const PRODUCT_INITIAL = "P";

const FAVICON_SOURCES = [
  (d) => "https://icons.duckduckgo.com/ip3/" + d + ".ico",
  (d) => "https://www.google.com/s2/favicons?sz=64&domain=" + d,
  (d) => "https://" + d + "/favicon.ico",
];

/** Escapes a text for use inside SVG markup. */
function escapeXml(s) {
  return s.replace(/[&<>"']/g, (c) => "&#" + c.charCodeAt(0) + ";");
}

/** A 32 × 32 SVG data address showing the domain's initial (else the product's) on the brand violet. */
export function letterAvatar(domain) {
  const rest = text(domain).replace(/^www\./, "");
  const letter = rest ? Array.from(rest)[0].toUpperCase() : PRODUCT_INITIAL;
  const svg =
    '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">' +
    '<rect width="32" height="32" rx="7" fill="#7a2fe2"/>' +
    '<text x="16" y="21.5" text-anchor="middle" font-family="Segoe UI, Arial, sans-serif" font-size="16" font-weight="700" fill="#ffffff">' +
    escapeXml(letter) +
    "</text></svg>";
  return "data:image/svg+xml;utf8," + encodeURIComponent(svg);
}

/** Loads a favicon into `img`, trying the three services, then the letter avatar. */
export function setFavicon(img, domain) {
  img.onload = null;
  if (!domain) {
    img.onerror = null;
    img.src = letterAvatar(domain);
    return;
  }
  const d = encodeQuery(domain);
  let index = 0;
  img.onerror = () => {
    index += 1;
    if (index < FAVICON_SOURCES.length) {
      img.src = FAVICON_SOURCES[index](d);
    } else {
      img.onerror = null;
      img.src = letterAvatar(domain);
    }
  };
  img.src = FAVICON_SOURCES[0](d);
}
