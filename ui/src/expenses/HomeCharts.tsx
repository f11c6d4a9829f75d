// The three charts of the Home screen: daily area, category ring and category bars, drawn as
// plain SVG. Their heights are fixed and their widths are the card's: positions along the width
// are written as shares of it, so a chart is drawn in the screen's first render and follows the
// card when it resizes, without measuring anything. In a right-to-left interface the charts
// mirror their own geometry (days run leftwards, bars grow leftwards with their names at the
// right and amounts beyond their ends) while the drawing keeps left-to-right text anchoring, so no
// label lands on a bar or is cut at the edge. Pointing at a day, a slice or a bar (or moving to it
// with the arrow keys) shows its figures.
import { useId, type CSSProperties, type PointerEvent, type ReactNode } from "react";
import { useTranslations } from "use-intl";
import { ChartTooltip, FadeGradient, TooltipLine, usePointedItem } from "@/charts/chartParts";
import { labelStep, monotonePath, niceTicks, sectorAngles, sectorPath } from "@/charts/geometry";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/card";
import { formatChartDayLabel, formatCurrency, formatWholeNumber } from "@/i18n/format";
import { directionOf, isLocale } from "@/i18n/locales";
import { barLabel, type DailyPoint, type RingSlice } from "./derive";

/** A chart's card: its title above it. */
function ChartCard(props: { testId: string; title: string; children: ReactNode }) {
  return (
    <Card data-testid={props.testId}>
      <CardHeader>
        <CardTitle>{props.title}</CardTitle>
      </CardHeader>
      <CardContent>{props.children}</CardContent>
    </Card>
  );
}

const isRtl = (locale: string) => isLocale(locale) && directionOf(locale) === "rtl";
const ltr = { direction: "ltr" } as const;
const FONT_SIZE = 12;
const TICK_GAP = 8;
const tickText = { fontSize: FONT_SIZE, fill: "var(--muted-foreground)" } as const;
const surfaceClass = "chart-surface rounded-sm outline-none focus-visible:ring-2 focus-visible:ring-ring";

/** A share of a width, as an SVG or CSS percentage. */
const pct = (share: number) => `${Math.round(share * 1e5) / 1e3}%`;

/**
 * A box inside the chart `inner` pixels from its start edge and `outer` from its end edge (the
 * other way round right to left); `at` turns a share of the box's width into a CSS length
 * measured from the chart's left edge.
 */
function band(inner: number, outer: number, rtl: boolean) {
  const [left, right] = rtl ? [outer, inner] : [inner, outer];
  return {
    style: { left, right } as CSSProperties,
    at: (share: number) => `${left}px + (100% - ${left + right}px) * ${Math.round(share * 1e5) / 1e5}`,
  };
}

/** The share of the element's width at which a pointer event happened. */
function shareAcross(e: PointerEvent<Element>): number {
  const box = e.currentTarget.getBoundingClientRect();
  return box.width > 0 ? (e.clientX - box.left) / box.width : 0;
}

const DAILY_HEIGHT = 200;
const DAILY_TOP = 8;
const DAILY_AXIS_WIDTH = 90;
const DAILY_END_ROOM = 28;
const DAILY_X_AXIS_HEIGHT = 30;

export function DailyChart(props: { points: DailyPoint[]; interval: number; currency: string; locale: string }) {
  const t = useTranslations("account.expenses");
  const gradient = `daily-${useId().replace(/:/g, "")}`;
  const rtl = isRtl(props.locale);
  const money = (v: number, decimals: number) => formatCurrency(v, props.currency, props.locale, decimals);
  const { points } = props;
  const pointed = usePointedItem(points.length, rtl ? "ArrowLeft" : "ArrowRight");
  const plot = band(DAILY_AXIS_WIDTH, DAILY_END_ROOM, rtl);

  const height = DAILY_HEIGHT - DAILY_TOP - DAILY_X_AXIS_HEIGHT;
  const ticks = niceTicks(Math.max(0, ...points.map((p) => p.total)));
  const yMax = ticks[ticks.length - 1];
  const yOf = (v: number) => height - (Math.max(0, v) / yMax) * height;
  // Each day's place across the plot, as a share of its width (one day: the middle).
  const shares = points.map((_, i) => {
    const share = points.length === 1 ? 0.5 : i / (points.length - 1);
    return rtl ? 1 - share : share;
  });
  // The curve is drawn in a plot 100 units wide, stretched to the plot's width.
  const ascending = points.map((p, i) => ({ x: shares[i] * 100, y: yOf(p.total) })).sort((a, b) => a.x - b.x);
  const line = monotonePath(ascending);
  const area = ascending.length > 1 ? `${line}L${ascending[ascending.length - 1].x},${height}L${ascending[0].x},${height}Z` : "";
  const nearest = (share: number) => {
    let best = 0;
    for (let i = 1; i < shares.length; i++) if (Math.abs(shares[i] - share) < Math.abs(shares[best] - share)) best = i;
    return best;
  };
  const active = pointed.active;
  const plotBox = { ...plot.style, top: DAILY_TOP, height } as CSSProperties;

  return (
    <ChartCard testId="daily-chart" title={t("dailySpending")}>
      <div className="relative h-[200px] w-full" dir="ltr" style={ltr}>
        <svg
          className="absolute top-0 h-full overflow-visible"
          style={rtl ? { right: 0 } : { left: 0 }}
          width={DAILY_AXIS_WIDTH}
          height={DAILY_HEIGHT}
          aria-hidden
        >
          {ticks.map((v) => (
            <text
              key={v}
              className="chart-tick"
              data-axis="y"
              x={rtl ? TICK_GAP : DAILY_AXIS_WIDTH - TICK_GAP}
              y={DAILY_TOP + yOf(v)}
              dy="0.355em"
              textAnchor={rtl ? "start" : "end"}
              {...tickText}
            >
              {money(v, 0)}
            </text>
          ))}
        </svg>
        <svg
          className="absolute overflow-visible"
          style={{ ...plot.style, top: DAILY_TOP + height, height: DAILY_X_AXIS_HEIGHT, width: `calc(100% - ${DAILY_AXIS_WIDTH + DAILY_END_ROOM}px)` }}
          aria-hidden
        >
          {points.map((p, i) =>
            i % (props.interval + 1) === 0 ? (
              <text
                key={p.date}
                className="chart-tick"
                data-axis="x"
                x={pct(shares[i])}
                y={TICK_GAP}
                dy="0.71em"
                textAnchor="middle"
                {...tickText}
              >
                {formatChartDayLabel(p.date)}
              </text>
            ) : null,
          )}
        </svg>
        <div
          className={`absolute ${surfaceClass}`}
          style={plotBox}
          role="img"
          aria-label={t("dailySpending")}
          {...pointed.surface}
          onPointerMove={(e) => pointed.setActive(nearest(shareAcross(e)))}
        >
          <svg className="absolute inset-0 h-full w-full" viewBox={`0 0 100 ${height}`} preserveAspectRatio="none" aria-hidden>
            <defs>
              <FadeGradient id={gradient} opacity={0.4} />
            </defs>
            {ticks.map((v) => (
              <line
                key={v}
                x1={0}
                x2={100}
                y1={yOf(v)}
                y2={yOf(v)}
                stroke="var(--border)"
                strokeDasharray="3 3"
                vectorEffect="non-scaling-stroke"
              />
            ))}
            {area && <path d={area} fill={`url(#${gradient})`} stroke="none" />}
            <path d={line} fill="none" stroke="var(--primary)" strokeWidth={2} vectorEffect="non-scaling-stroke" />
          </svg>
          <svg className="absolute inset-0 h-full w-full overflow-visible" aria-hidden>
            {active !== null && (
              <line
                x1={pct(shares[active])}
                x2={pct(shares[active])}
                y1={0}
                y2={height}
                stroke="var(--muted-foreground)"
                strokeOpacity={0.5}
              />
            )}
            {points.map((p, i) => (
              <circle
                key={p.date}
                className="chart-dot"
                cx={pct(shares[i])}
                cy={yOf(p.total)}
                r={i === active ? 5 : 3}
                fill="var(--primary)"
                stroke={i === active ? "var(--card)" : "var(--primary)"}
                strokeWidth={i === active ? 2 : 1}
              />
            ))}
          </svg>
        </div>
        {active !== null && (
          <ChartTooltip
            x={plot.at(shares[active])}
            y={`${DAILY_TOP + yOf(points[active].total)}px`}
            onRight={shares[active] < 0.5}
            rtl={rtl}
            title={formatChartDayLabel(points[active].date)}
          >
            <TooltipLine color="var(--primary)" name="Total" value={money(points[active].total, 2)} />
          </ChartTooltip>
        )}
      </div>
    </ChartCard>
  );
}

function useSliceNames(slices: RingSlice[]) {
  const t = useTranslations("account.expenses");
  return slices.map((s) => ({ ...s, label: s.name ?? t("uncategorized") }));
}

// The ring is drawn in a square of this many units, scaled to its box (at most this many pixels).
const RING_SIZE = 300;
const RING_OUTER = (RING_SIZE / 2) * 0.8;
const RING_INNER = 60;

export function CategoryRing(props: { slices: RingSlice[]; total: number; currency: string; locale: string }) {
  const t = useTranslations("account.expenses");
  const data = useSliceNames(props.slices);
  const rtl = isRtl(props.locale);
  const pointed = usePointedItem(data.length, "ArrowRight");
  const c = RING_SIZE / 2;
  const angles = sectorAngles(data.map((s) => s.sum));
  const active = pointed.active;
  const tipAt = (i: number) => {
    const mid = ((angles[i][0] + angles[i][1]) / 2) * (Math.PI / 180);
    return { x: (c + RING_OUTER * Math.cos(mid)) / RING_SIZE, y: (c - RING_OUTER * Math.sin(mid)) / RING_SIZE };
  };
  // The legend goes below the square, not inside it: inside, a long list of categories took the
  // ring's room until it had none left.
  return (
    <ChartCard testId="category-ring" title={t("monthlySpending")}>
      <div className="relative mx-auto aspect-square max-h-[300px] w-full max-w-[300px]" dir="ltr" style={ltr}>
        <div className={`absolute inset-0 ${surfaceClass}`} role="img" aria-label={t("monthlySpending")} {...pointed.surface}>
          <svg className="h-full w-full" viewBox={`0 0 ${RING_SIZE} ${RING_SIZE}`} aria-hidden>
            <g className="chart-ring">
              {data.map((s, i) => (
                <path
                  key={s.key}
                  className="chart-sector"
                  d={sectorPath(c, c, RING_INNER, RING_OUTER, angles[i][0], angles[i][1])}
                  fill={s.color}
                  fillOpacity={active === null || active === i ? 1 : 0.6}
                  stroke="var(--card)"
                  strokeWidth={2}
                  onPointerEnter={() => pointed.setActive(i)}
                />
              ))}
            </g>
          </svg>
        </div>
        <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center">
          <span className="text-2xl font-bold" data-testid="ring-total">
            {formatWholeNumber(props.total, props.locale)}
          </span>
          <span className="text-xs text-muted-foreground">{props.currency}</span>
        </div>
        {active !== null && (
          <ChartTooltip x={`100% * ${tipAt(active).x}`} y={`100% * ${tipAt(active).y}`} onRight={tipAt(active).x < 0.5} rtl={rtl}>
            <TooltipLine color={data[active].color} name={data[active].label} value={formatCurrency(data[active].sum, props.currency, props.locale, 2)} />
          </ChartTooltip>
        )}
      </div>
      <ul className="mt-2 flex flex-wrap justify-center gap-x-3 gap-y-1 text-sm" dir="ltr" style={ltr}>
        {data.map((s) => (
          <li key={s.key} className="flex items-center gap-1">
            <span aria-hidden className="inline-block h-[10px] w-[14px] shrink-0" style={{ background: s.color }} />
            <span className="chart-legend-text" style={{ color: s.color }}>
              {s.label}
            </span>
          </li>
        ))}
      </ul>
    </ChartCard>
  );
}

const BARS_HEIGHT = 300;
const BARS_PAD = 4;
const BARS_AXIS_WIDTH = 110;
const BARS_LABEL_ROOM = 72;
const BAR_LABEL_OFFSET = 5;
const BAR_MAX_THICKNESS = 48;

export function CategoryBars(props: { slices: RingSlice[]; currency: string; locale: string }) {
  const t = useTranslations("account.expenses");
  const data = useSliceNames(props.slices).map((s) => ({ ...s, short: barLabel(s.label) }));
  const rtl = isRtl(props.locale);
  const pointed = usePointedItem(data.length, "ArrowDown");
  const plot = band(BARS_PAD + BARS_AXIS_WIDTH, BARS_LABEL_ROOM, rtl);

  const rowsHeight = BARS_HEIGHT - 2 * BARS_PAD;
  const xMax = niceTicks(Math.max(0, ...data.map((s) => s.sum))).at(-1)!;
  const row = data.length > 0 ? rowsHeight / data.length : 0;
  const thickness = Math.min(row * 0.8, BAR_MAX_THICKNESS);
  const every = labelStep(row, FONT_SIZE + 2);
  const active = pointed.active;
  const rows = data.map((s, i) => {
    const share = Math.max(0, s.sum) / xMax;
    // Where the bar ends, as a share of the plot's width from its left edge.
    return { ...s, share, end: rtl ? 1 - share : share, centre: BARS_PAD + row * (i + 0.5) };
  });

  return (
    <ChartCard testId="category-bars" title={t("spendingByCategory")}>
      <div
        className={`relative h-[300px] w-full ${surfaceClass}`}
        dir="ltr"
        style={ltr}
        role="img"
        aria-label={t("spendingByCategory")}
        {...pointed.surface}
        onPointerMove={(e) => {
          const y = e.clientY - e.currentTarget.getBoundingClientRect().top;
          const i = Math.floor((y - BARS_PAD) / row);
          pointed.setActive(i >= 0 && i < data.length ? i : null);
        }}
      >
        <svg
          className="absolute top-0 h-full overflow-visible"
          style={rtl ? { right: BARS_PAD } : { left: BARS_PAD }}
          width={BARS_AXIS_WIDTH}
          height={BARS_HEIGHT}
          aria-hidden
        >
          {rows.map((r, i) =>
            i % every === 0 ? (
              <text
                key={r.key}
                className="chart-tick"
                data-axis="y"
                x={rtl ? TICK_GAP : BARS_AXIS_WIDTH - TICK_GAP}
                y={r.centre}
                dy="0.355em"
                textAnchor={rtl ? "start" : "end"}
                {...tickText}
              >
                {r.short}
              </text>
            ) : null,
          )}
        </svg>
        <svg
          className="absolute top-0 h-full overflow-visible"
          style={{ ...plot.style, width: `calc(100% - ${BARS_PAD + BARS_AXIS_WIDTH + BARS_LABEL_ROOM}px)` }}
          aria-hidden
        >
          {active !== null && <rect x={0} y={BARS_PAD + row * active} width="100%" height={row} fill="var(--muted)" />}
          {rows.map((r) => (
            <g key={r.key}>
              {r.share > 0 && (
                <rect
                  className="chart-bar"
                  x={pct(rtl ? r.end : 0)}
                  y={r.centre - thickness / 2}
                  width={pct(r.share)}
                  height={thickness}
                  rx={Math.min(4, thickness / 2)}
                  fill={r.color}
                />
              )}
              <text
                className="chart-bar-label"
                x={pct(r.end)}
                dx={rtl ? -BAR_LABEL_OFFSET : BAR_LABEL_OFFSET}
                y={r.centre}
                dy="0.355em"
                textAnchor={rtl ? "end" : "start"}
                fontSize={FONT_SIZE}
                fill={r.color}
              >
                {formatCurrency(r.sum, props.currency, props.locale, 0)}
              </text>
            </g>
          ))}
        </svg>
        {active !== null && rows[active] && (
          <ChartTooltip x={plot.at(rows[active].end)} y={`${rows[active].centre}px`} onRight={!rtl} rtl={rtl}>
            <TooltipLine color={rows[active].color} name={rows[active].label} value={formatCurrency(rows[active].sum, props.currency, props.locale, 2)} />
          </ChartTooltip>
        )}
      </div>
    </ChartCard>
  );
}
