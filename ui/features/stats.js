/* The CPU and memory line of the bar, refreshed every 5 s. */

const STATS_INTERVAL = 5000;
const STATS_FAILED = "CPU -- · RAM --";

/** The two rounded percentages `{ cpu, ram }` of a host answer, each null when it cannot be computed. */
export function statsFigures(stats) {
  if (!stats || typeof stats !== "object") return { cpu: null, ram: null };
  const cpu = Number(stats.cpuUsage);
  const used = Number(stats.ramUsed);
  const total = Number(stats.ramTotal);
  // Math.round takes halves towards positive infinity.
  return {
    cpu: stats.cpuUsage != null && Number.isFinite(cpu) ? Math.round(cpu) : null,
    ram: total > 0 && stats.ramUsed != null && Number.isFinite(used) ? Math.round((used / total) * 100) : null,
  };
}

/** The stats line for a host answer; a percentage that cannot be computed shows "--". */
export function formatStats(stats) {
  if (!stats || typeof stats !== "object") return STATS_FAILED;
  const { cpu, ram } = statsFigures(stats);
  return "CPU " + (cpu === null ? "--" : cpu + "%") + " · RAM " + (ram === null ? "--" : ram + "%");
}

/** `show(line, figures)` writes the line (figures as statsFigures gives them); `timers` is the page's window. */
export function createStats({ host, timers, show }) {
  async function refresh() {
    let answer = null;
    try {
      answer = await host.invoke("get_system_stats");
    } catch (_) {
      answer = null;
    }
    show(formatStats(answer), statsFigures(answer));
  }

  return {
    refresh,
    /** Refreshes now and then for the life of the page, even while an answer is still awaited. */
    start() {
      refresh();
      timers.setInterval(refresh, STATS_INTERVAL);
    },
  };
}
