/* The launcher's fixed programs and the rules for added ones. */

/** The six fixed launcher buttons, in bar order. */
export const BASE_APPS = Object.freeze([
  { app: "explorer.exe", name: "Explorateur", key: "apps.explorer" },
  { app: "cmd.exe", name: "Terminal", key: "apps.terminal" },
  { app: "powershell.exe", name: "PowerShell", key: "apps.powershell" },
  { app: "calc.exe", name: "Calculatrice", key: "apps.calc" },
  { app: "notepad.exe", name: "Bloc-notes", key: "apps.notepad" },
  { app: "taskmgr.exe", name: "Gestionnaire des tâches", key: "apps.taskmgr" },
]);

/** Program names a new shortcut may use (the host applies the same characters). */
export const APP_NAME_PATTERN = /^[A-Za-z0-9._+\- ]{1,64}$/;

/** What a program without an icon of its own shows. */
export const GENERIC_ICON =
  "data:image/svg+xml;utf8," +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="#b791f6" stroke-width="1.8">' +
      '<rect x="3" y="3" width="7" height="7" rx="1.5"/>' +
      '<rect x="14" y="3" width="7" height="7" rx="1.5"/>' +
      '<rect x="3" y="14" width="7" height="7" rx="1.5"/>' +
      '<rect x="14" y="14" width="7" height="7" rx="1.5"/>' +
      "</svg>"
  );
