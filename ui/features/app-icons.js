/* Program icons, asked of the host once per program for the life of the page. */

export function createAppIcons(host) {
  const cache = new Map();

  /** Resolves with the program's icon as an image data address, or null when it has none. */
  return function iconOf(app) {
    if (!cache.has(app)) {
      cache.set(
        app,
        host.invoke("app_icon", { appName: app }).then(
          // Only image data addresses are shown; anything else counts as no icon.
          (answer) => (typeof answer === "string" && answer.startsWith("data:image/") ? answer : null),
          () => null
        )
      );
    }
    return cache.get(app);
  };
}
