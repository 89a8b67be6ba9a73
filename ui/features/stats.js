/* The CPU and memory line of the bar, refreshed every 5 s. */

const STATS_INTERVAL = 5000;
const STATS_FAILED = "CPU -- · RAM --";

/** The stats line for a host answer; a percentage that cannot be computed shows "--". */
export function formatStats(stats) {
  if (!stats || typeof stats !== "object") return STATS_FAILED;
  const cpu = Number(stats.cpuUsage);
  const used = Number(stats.ramUsed);
  const total = Number(stats.ramTotal);
  // Math.round takes halves towards positive infinity.
  const cpuText = stats.cpuUsage != null && Number.isFinite(cpu) ? Math.round(cpu) + "%" : "--";
  const ramText = total > 0 && stats.ramUsed != null && Number.isFinite(used) ? Math.round((used / total) * 100) + "%" : "--";
  return "CPU " + cpuText + " · RAM " + ramText;
}

/** `show(line)` writes the line; `timers` is the page's window. */
export function createStats({ host, timers, show }) {
  async function refresh() {
    let line;
    try {
      line = formatStats(await host.invoke("get_system_stats"));
    } catch (_) {
      line = STATS_FAILED;
    }
    show(line);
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
