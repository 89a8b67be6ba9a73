/* What the host knows of programs: their icons, whether they are installed and their names, asked once per program for the life of the page. */

/** The host's code for a program name that resolves to nothing installed. */
export const APP_NOT_FOUND = "app_not_found";

/** Caches `ask(app)` per program; a promise is kept from the first call, so simultaneous draws ask once. */
function cached(ask) {
  const cache = new Map();
  return (app) => {
    if (!cache.has(app)) cache.set(app, ask(app));
    return cache.get(app);
  };
}

export function createAppIcons(host) {
  /** Resolves with the program's icon as an image data address, or null when it has none. */
  return cached((app) =>
    host.invoke("app_icon", { appName: app }).then(
      // Only image data addresses are shown; anything else counts as no icon.
      (answer) => (typeof answer === "string" && answer.startsWith("data:image/") ? answer : null),
      () => null
    )
  );
}

/**
 * Resolves with what a program name starts on this desktop: `{ installed,
 * name }`, `name` the application's name as the host resolved it (null when
 * it gave none). `installed` is false only when the host says the program is
 * installed nowhere: a host that cannot tell leaves the button as it is.
 */
export function createAppLookup(host) {
  return cached((app) =>
    host.invoke("find_app", { appName: app }).then(
      (answer) => {
        const name = answer && typeof answer.name === "string" ? answer.name.trim() : "";
        return { installed: true, name: name || null };
      },
      (err) => ({ installed: !(err && err.code === APP_NOT_FOUND), name: null })
    )
  );
}
