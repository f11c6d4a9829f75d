// Pieces shared by the charts the program draws itself: the item a pointer or the keyboard points
// at, and the tooltip that tells its figures.
import { useState, type CSSProperties, type KeyboardEvent, type ReactNode } from "react";

/**
 * The item pointed at: by the pointer, or by the arrow keys while the chart has the focus (the
 * first item when it gets it). `forward` tells which arrow moves to the next item on screen.
 */
export function usePointedItem(count: number, forward: "ArrowRight" | "ArrowLeft" | "ArrowDown") {
  const [active, setActive] = useState<number | null>(null);
  const current = active !== null && active < count ? active : null;
  const backward = forward === "ArrowRight" ? "ArrowLeft" : forward === "ArrowLeft" ? "ArrowRight" : "ArrowUp";
  return {
    active: current,
    setActive,
    surface: {
      tabIndex: count > 0 ? 0 : -1,
      onFocus: () => setActive((a) => a ?? (count > 0 ? 0 : null)),
      onBlur: () => setActive(null),
      onPointerLeave: () => setActive(null),
      onKeyDown: (e: KeyboardEvent) => {
        if (count === 0) return;
        if (e.key === "Escape") setActive(null);
        else if (e.key === forward) setActive((a) => (a === null ? 0 : Math.min(count - 1, a + 1)));
        else if (e.key === backward) setActive((a) => (a === null ? 0 : Math.max(0, a - 1)));
        else return;
        e.preventDefault();
      },
    },
  };
}

/**
 * The figures of the item pointed at, beside it: `x` and `y` are CSS lengths within the chart
 * (they may mix pixels and percentages), `onRight` puts the box to the right of the point.
 */
export function ChartTooltip(props: { x: string; y: string; onRight: boolean; rtl: boolean; title?: ReactNode; children: ReactNode }) {
  const place: CSSProperties = props.onRight
    ? { left: `calc((${props.x}) + 12px)`, top: `calc((${props.y}) - 12px)` }
    : { right: `calc(100% - (${props.x}) + 12px)`, top: `calc((${props.y}) - 12px)` };
  return (
    <div
      role="tooltip"
      dir={props.rtl ? "rtl" : "ltr"}
      data-testid="chart-tooltip"
      className="pointer-events-none absolute z-10 rounded-md border bg-popover px-3 py-2 text-xs whitespace-nowrap text-popover-foreground shadow-md"
      style={place}
    >
      {props.title !== undefined && <div className="mb-1 font-medium">{props.title}</div>}
      {props.children}
    </div>
  );
}

/** One line of a tooltip: a colour mark, the name and the figure. */
export function TooltipLine(props: { color: string; name: ReactNode; value: ReactNode }) {
  return (
    <div className="flex items-center gap-2">
      <span className="inline-block size-2.5 shrink-0 rounded-[2px]" style={{ background: props.color }} />
      <span>{props.name}</span>
      <span className="ms-auto ps-2 font-medium tabular-nums">{props.value}</span>
    </div>
  );
}

/** The fill under a line chart: the primary colour at `opacity`, fading to nothing downwards. */
export function FadeGradient(props: { id: string; opacity: number }) {
  return (
    <linearGradient id={props.id} x1="0" y1="0" x2="0" y2="1">
      <stop offset="5%" style={{ stopColor: "var(--primary)", stopOpacity: props.opacity }} />
      <stop offset="95%" style={{ stopColor: "var(--primary)", stopOpacity: 0 }} />
    </linearGradient>
  );
}
