/*
 * Where the bar's window is and what shape it has: the UI mode of each
 * panel, the bar's position saved before a panel and given back after it,
 * the taller window while the history list is open, and dragging the bar.
 */

export const BAR_HEIGHT = 64;
/** Sent by the host when a monitor comes or goes. */
export const MONITORS_EVENT = "pellix:monitors-changed";
const HISTORY_GAP = 8;
const HISTORY_MAX_HEIGHT = 320;
const HISTORY_SHADOW = 16;

/** `bar` is the bar's view: it pins the bar to the window's bottom while the list opens upwards. */
export function createPlacement({ host, win, bar }) {
  let askedHeight = BAR_HEIGHT;
  /** Whether the open history list hangs above the bar (a bar near the screen's bottom edge). */
  let historyUp = false;
  /** Whether a panel holds the window, which then has its own shape. */
  let inPanel = false;
  let savedBarPos = null;
  let dragState = null;
  let dragStarting = null;
  let globalPointer = null;
  let nudging = Promise.resolve();

  /** The window's position in logical pixels, as the host converts it; rejects when it cannot be read. */
  async function windowPosition() {
    const pos = await host.invoke("window.position");
    const x = Number(pos && pos.x);
    const y = Number(pos && pos.y);
    if (!Number.isFinite(x) || !Number.isFinite(y)) throw { code: "internal", message: "position illisible" };
    return { x, y };
  }

  /**
   * Whether pointer events carry the pointer's place on the screen; on a
   * native Wayland desktop they only know where it is on the window. Asked
   * once; a failed read counts as yes, the usual case.
   */
  function pointerIsGlobal() {
    globalPointer ??= host.invoke("window.global_pointer").then(
      (v) => v !== false,
      () => true
    );
    return globalPointer;
  }

  /**
   * How far below the window's top the bar is: while the list is open
   * upwards the bar sits at the bottom of the taller window.
   */
  function barOffset() {
    if (!historyUp) return 0;
    return Math.max(0, (Number(win.innerHeight) || BAR_HEIGHT) - BAR_HEIGHT);
  }

  /**
   * Logical pixels in one of the page's: the desktop's text scaling draws the
   * page larger than its window's pixels. 1 when the window cannot tell.
   */
  function pageScale() {
    const outer = Number(win.outerWidth);
    const inner = Number(win.visualViewport ? win.visualViewport.width : win.innerWidth);
    return outer > 0 && inner > 0 ? outer / inner : 1;
  }

  /** The bar's own logical position (not the taller window's); rejects when it cannot be read. */
  async function readBarPosition() {
    const offset = barOffset();
    const pos = await windowPosition();
    return { x: pos.x, y: pos.y + offset };
  }

  /** True when a window of `height` grown downwards from the bar would cross the screen's bottom edge. */
  function listWouldLeaveScreen(height) {
    const scr = win.screen || {};
    const top = Number(scr.availTop) || 0;
    const bottom = top + (Number(scr.availHeight) || Number(scr.height) || 0);
    const barTop = Number(win.screenY) || 0;
    return bottom > 0 && barTop + height > bottom && barTop - (height - BAR_HEIGHT) >= top;
  }

  /**
   * Asks the host for a window height, only when it differs from the last one asked.
   * The direction is chosen when the list opens and kept until it closes, so that the
   * host can tell where the bar is inside the taller window.
   */
  function askHeight(height) {
    if (height === askedHeight) return;
    if (askedHeight === BAR_HEIGHT && height > BAR_HEIGHT) {
      historyUp = listWouldLeaveScreen(height);
      bar.setHistoryUp(historyUp);
    }
    askedHeight = height;
    const up = historyUp;
    const asked = host.invoke("set_bar_height", { height, up }).catch(() => {});
    if (height === BAR_HEIGHT) {
      historyUp = false;
      // Back to the bar alone: the bar is the whole window either way.
      asked.then(() => {
        if (askedHeight === BAR_HEIGHT) bar.setHistoryUp(false);
      });
    }
  }

  /** Asks the host for one UI mode; a refusal leaves the window as it is. */
  function setMode(mode) {
    return host.invoke("set_ui_mode", { mode }).catch(() => {});
  }

  return {
    setMode,

    /**
     * Fits the window to the history list: `listHeight` is its rendered
     * height, null when it is hidden. Nothing is asked while a panel holds
     * the window.
     */
    fitHistory(listHeight) {
      if (inPanel) return;
      if (listHeight == null) {
        askHeight(BAR_HEIGHT);
        return;
      }
      const h = Math.min(Math.max(listHeight, 0), HISTORY_MAX_HEIGHT);
      askHeight(BAR_HEIGHT + HISTORY_GAP + h + HISTORY_SHADOW);
    },

    /**
     * A panel takes the window: notes where the bar is (a failed read keeps
     * the previous position). The panel's UI mode reshapes the window, and
     * restore_bar later brings the bar's 64 px back, so the list's height is
     * forgotten here without asking the host.
     */
    async enterPanel() {
      inPanel = true;
      const reading = readBarPosition();
      askedHeight = BAR_HEIGHT;
      historyUp = false;
      bar.setHistoryUp(false);
      try {
        savedBarPos = await reading;
      } catch (_) {
        /* keep the previous position */
      }
    },

    /**
     * A monitor came or went: the bar takes its stored place again, on the
     * monitor it was left on if that one is plugged in. A panel open now
     * gives the bar back where it was noted, as usual.
     */
    monitorsChanged() {
      if (inPanel) return Promise.resolve();
      askedHeight = BAR_HEIGHT;
      historyUp = false;
      bar.setHistoryUp(false);
      return setMode("bar");
    },

    /** The panels are closed: the bar goes back where it was noted. */
    leavePanel() {
      inPanel = false;
      if (!savedBarPos) return Promise.resolve();
      return host.invoke("restore_bar", { x: savedBarPos.x, y: savedBarPos.y }).catch(() => {});
    },

    /**
     * Moves the bar by (dx, dy) logical pixels, for the arrow keys on the
     * handle, and stores where it now is. Presses are taken in turn, each
     * from where the one before left the window.
     */
    nudge(dx, dy) {
      nudging = nudging.then(async () => {
        try {
          const pos = await windowPosition();
          await host.invoke("window.set_position", { x: pos.x + dx, y: pos.y + dy });
          await host.invoke("store_bar_position", { offset: barOffset() });
        } catch (_) {
          /* the bar stays where it is */
        }
      });
      return nudging;
    },

    /**
     * Handlers of the drag handle's pointer events. Where the pointer's
     * screen position is known the window follows its travel since the
     * press; where it is not (native Wayland) the window moves so that the
     * point pressed comes back under the pointer, one move in flight at a
     * time, since each event is relative to where the window then was.
     */
    drag: {
      /** Starts a drag with the primary button once the window's position is known. */
      async down(e) {
        if (e.button !== 0) return;
        e.preventDefault();
        const handle = e.currentTarget;
        // Captured at once, so the release reaches the handle even if the pointer
        // leaves it while the window position is still being read.
        if (handle && typeof handle.setPointerCapture === "function" && e.pointerId != null) {
          try {
            handle.setPointerCapture(e.pointerId);
          } catch (_) {
            /* the pointer is already gone; its release cancels the start below */
          }
        }
        const token = {};
        dragStarting = token;
        let start;
        let global;
        try {
          [start, global] = await Promise.all([windowPosition(), pointerIsGlobal()]);
        } catch (_) {
          if (dragStarting === token) dragStarting = null;
          return;
        }
        // The button may have been released while the position was being read.
        if (dragStarting !== token) return;
        dragStarting = null;
        // Positions on the window are in the page's pixels, which the
        // desktop's text scaling enlarges; the window moves in its own.
        const scale = global ? 1 : pageScale();
        dragState = global
          ? { global, scale, winX: start.x, winY: start.y, startX: e.screenX, startY: e.screenY }
          : { global, scale, winX: start.x, winY: start.y, startX: e.clientX * scale, startY: e.clientY * scale };
      },

      /** Moves the window by the pointer's travel since the press, one request per event. */
      move(e) {
        const drag = dragState;
        if (!drag) return;
        const [px, py] = drag.global ? [e.screenX, e.screenY] : [e.clientX * drag.scale, e.clientY * drag.scale];
        host
          .invoke("window.set_position", { x: drag.winX + (px - drag.startX), y: drag.winY + (py - drag.startY) })
          .catch(() => {});
      },

      /**
       * Ends a drag. The host knows where the window now is: it stores the
       * bar's place itself, told only how far below the window's top the bar sits.
       */
      async end() {
        dragStarting = null;
        if (!dragState) return;
        dragState = null;
        try {
          await host.invoke("store_bar_position", { offset: barOffset() });
        } catch (_) {
          /* the next drag stores a position again */
        }
      },
    },
  };
}
