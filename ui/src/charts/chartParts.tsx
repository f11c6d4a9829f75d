// Pieces shared by the charts the program draws itself: the width they draw to, the item a pointer
// or the keyboard points at, and the tooltip that tells its figures.
import { useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";

/**
 * The element's width in pixels, measured before the first paint and again whenever it changes,
 * so a chart draws at its real size in the same frame as the rest of the screen.
 */
export function useWidth<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(el.getBoundingClientRect().width);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver((entries) => {
      const w = entries[entries.length - 1]?.contentRect.width;
      if (w !== undefined) setWidth(w);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return [ref, width] as const;
}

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

/** The figures of the item pointed at, beside the point (x, y) of a chart `width` pixels wide. */
export function ChartTooltip(props: { x: number; y: number; width: number; rtl: boolean; title?: ReactNode; children: ReactNode }) {
  const onRight = props.x < props.width / 2;
  return (
    <div
      role="tooltip"
      dir={props.rtl ? "rtl" : "ltr"}
      data-testid="chart-tooltip"
      className="pointer-events-none absolute z-10 rounded-md border bg-popover px-3 py-2 text-xs whitespace-nowrap text-popover-foreground shadow-md"
      style={{ top: Math.max(0, props.y - 12), ...(onRight ? { left: props.x + 12 } : { right: props.width - props.x + 12 }) }}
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
