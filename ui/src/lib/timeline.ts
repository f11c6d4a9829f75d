// Named moments of a screen's first draw (performance marks "pennix:<name>"). They cost a few
// microseconds and let the benchmarks split a draw into its steps; nothing in the program reads them.
export function markTimeline(name: string): void {
  if (typeof performance !== "undefined" && typeof performance.mark === "function") performance.mark(`pennix:${name}`);
}
