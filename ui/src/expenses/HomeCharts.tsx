// The three charts of the Home screen: daily area, category ring and category bars, drawn as
// plain SVG at the width their card gives them. In a right-to-left interface the charts mirror
// their own geometry (days run leftwards, bars grow leftwards with their names at the right and
// amounts beyond their ends) while the drawing keeps left-to-right text anchoring, so no label
// lands on a bar or is cut at the edge. Pointing at a day, a slice or a bar (or moving to it with
// the arrow keys) shows its figures.
import { useId, type ReactNode } from "react";
import { useTranslations } from "use-intl";
import { ChartTooltip, TooltipLine, usePointedItem, useWidth } from "@/charts/chartParts";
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

/** The x of each of `count` evenly spread points between `left` and `right` (one point: the middle). */
function spread(count: number, left: number, right: number, reversed: boolean): number[] {
  if (count === 1) return [(left + right) / 2];
  const step = (right - left) / Math.max(1, count - 1);
  return Array.from({ length: count }, (_, i) => (reversed ? right - i * step : left + i * step));
}

const DAILY_HEIGHT = 200;
const DAILY_AXIS_WIDTH = 90;
const DAILY_X_AXIS_HEIGHT = 30;

export function DailyChart(props: { points: DailyPoint[]; interval: number; currency: string; locale: string }) {
  const t = useTranslations("account.expenses");
  const gradient = `daily-${useId().replace(/:/g, "")}`;
  const [box, width] = useWidth<HTMLDivElement>();
  const rtl = isRtl(props.locale);
  const money = (v: number, decimals: number) => formatCurrency(v, props.currency, props.locale, decimals);
  const { points } = props;
  const pointed = usePointedItem(points.length, rtl ? "ArrowLeft" : "ArrowRight");

  const top = 8;
  const bottom = DAILY_HEIGHT - DAILY_X_AXIS_HEIGHT;
  const left = rtl ? 28 : DAILY_AXIS_WIDTH;
  const right = width - (rtl ? DAILY_AXIS_WIDTH : 28);
  const ticks = niceTicks(Math.max(0, ...points.map((p) => p.total)));
  const yMax = ticks[ticks.length - 1];
  const yOf = (v: number) => bottom - (Math.max(0, v) / yMax) * (bottom - top);
  const xs = spread(points.length, left, right, rtl);
  const screen = points.map((p, i) => ({ x: xs[i], y: yOf(p.total) }));
  const ascending = rtl ? [...screen].reverse() : screen;
  const line = monotonePath(ascending);
  const area =
    ascending.length > 1 ? `${line}L${ascending[ascending.length - 1].x},${bottom}L${ascending[0].x},${bottom}Z` : "";
  const nearest = (x: number) => {
    let best = 0;
    for (let i = 1; i < xs.length; i++) if (Math.abs(xs[i] - x) < Math.abs(xs[best] - x)) best = i;
    return best;
  };
  const active = pointed.active;

  return (
    <ChartCard testId="daily-chart" title={t("dailySpending")}>
        <div ref={box} className="relative h-[200px] w-full" dir="ltr" style={ltr}>
          {right > left && (
            <svg
              className="chart-surface block overflow-visible outline-none"
              width={width}
              height={DAILY_HEIGHT}
              role="img"
              aria-label={t("dailySpending")}
              {...pointed.surface}
              onPointerMove={(e) => pointed.setActive(nearest(e.clientX - e.currentTarget.getBoundingClientRect().left))}
            >
              <defs>
                <linearGradient id={gradient} x1="0" y1="0" x2="0" y2="1">
                  <stop offset="5%" style={{ stopColor: "var(--primary)", stopOpacity: 0.4 }} />
                  <stop offset="95%" style={{ stopColor: "var(--primary)", stopOpacity: 0 }} />
                </linearGradient>
              </defs>
              {ticks.map((v) => (
                <line key={`grid-${v}`} x1={left} x2={right} y1={yOf(v)} y2={yOf(v)} stroke="var(--border)" strokeDasharray="3 3" />
              ))}
              {ticks.map((v) => (
                <text
                  key={`y-${v}`}
                  className="chart-tick"
                  data-axis="y"
                  x={rtl ? right + TICK_GAP : left - TICK_GAP}
                  y={yOf(v)}
                  dy="0.355em"
                  textAnchor={rtl ? "start" : "end"}
                  {...tickText}
                >
                  {money(v, 0)}
                </text>
              ))}
              {points.map((p, i) =>
                i % (props.interval + 1) === 0 ? (
                  <text
                    key={`x-${p.date}`}
                    className="chart-tick"
                    data-axis="x"
                    x={xs[i]}
                    y={bottom + TICK_GAP}
                    dy="0.71em"
                    textAnchor="middle"
                    {...tickText}
                  >
                    {formatChartDayLabel(p.date)}
                  </text>
                ) : null,
              )}
              {active !== null && (
                <line x1={xs[active]} x2={xs[active]} y1={top} y2={bottom} stroke="var(--muted-foreground)" strokeOpacity={0.5} />
              )}
              {area && <path d={area} fill={`url(#${gradient})`} stroke="none" />}
              <path d={line} fill="none" stroke="var(--primary)" strokeWidth={2} />
              {screen.map((s, i) => (
                <circle
                  key={points[i].date}
                  className="chart-dot"
                  cx={s.x}
                  cy={s.y}
                  r={i === active ? 5 : 3}
                  fill="var(--primary)"
                  stroke={i === active ? "var(--card)" : "var(--primary)"}
                  strokeWidth={i === active ? 2 : 1}
                />
              ))}
            </svg>
          )}
          {active !== null && screen[active] && (
            <ChartTooltip x={screen[active].x} y={screen[active].y} width={width} rtl={rtl} title={formatChartDayLabel(points[active].date)}>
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

const RING_MAX = 300;
const RING_INNER = 60;

export function CategoryRing(props: { slices: RingSlice[]; total: number; currency: string; locale: string }) {
  const t = useTranslations("account.expenses");
  const data = useSliceNames(props.slices);
  const [box, width] = useWidth<HTMLDivElement>();
  const rtl = isRtl(props.locale);
  const pointed = usePointedItem(data.length, "ArrowRight");
  const size = Math.min(width, RING_MAX);
  const outer = (size / 2) * 0.8;
  const inner = Math.min(RING_INNER, outer * 0.75);
  const c = size / 2;
  const angles = sectorAngles(data.map((s) => s.sum));
  const active = pointed.active;
  const tipAt = (i: number) => {
    const mid = ((angles[i][0] + angles[i][1]) / 2) * (Math.PI / 180);
    return { x: c + outer * Math.cos(mid), y: c - outer * Math.sin(mid) };
  };
  // The legend goes below the square, not inside it: inside, a long list of categories took the
  // ring's room until it had none left.
  return (
    <ChartCard testId="category-ring" title={t("monthlySpending")}>
        <div ref={box} className="relative mx-auto aspect-square max-h-[300px] w-full max-w-[300px]" dir="ltr" style={ltr}>
          {size > 0 && (
            <svg
              className="chart-surface block outline-none"
              width={size}
              height={size}
              role="img"
              aria-label={t("monthlySpending")}
              {...pointed.surface}
            >
              <g className="chart-ring">
                {data.map((s, i) => (
                  <path
                    key={s.key}
                    className="chart-sector"
                    d={sectorPath(c, c, inner, outer, angles[i][0], angles[i][1])}
                    fill={s.color}
                    fillOpacity={active === null || active === i ? 1 : 0.6}
                    stroke="var(--card)"
                    strokeWidth={2}
                    onPointerEnter={() => pointed.setActive(i)}
                  />
                ))}
              </g>
            </svg>
          )}
          <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center">
            <span className="text-2xl font-bold" data-testid="ring-total">
              {formatWholeNumber(props.total, props.locale)}
            </span>
            <span className="text-xs text-muted-foreground">{props.currency}</span>
          </div>
          {active !== null && (
            <ChartTooltip {...tipAt(active)} width={size} rtl={rtl}>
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
const BARS_AXIS_WIDTH = 110;
const BARS_LABEL_ROOM = 72;
const BAR_LABEL_OFFSET = 5;
const BAR_MAX_THICKNESS = 48;

export function CategoryBars(props: { slices: RingSlice[]; currency: string; locale: string }) {
  const t = useTranslations("account.expenses");
  const data = useSliceNames(props.slices).map((s) => ({ ...s, short: barLabel(s.label) }));
  const [box, width] = useWidth<HTMLDivElement>();
  const rtl = isRtl(props.locale);
  const pointed = usePointedItem(data.length, "ArrowDown");

  const top = 4;
  const bottom = BARS_HEIGHT - 4;
  const start = rtl ? BARS_LABEL_ROOM : 4 + BARS_AXIS_WIDTH;
  const end = width - (rtl ? 4 + BARS_AXIS_WIDTH : BARS_LABEL_ROOM);
  const xMax = niceTicks(Math.max(0, ...data.map((s) => s.sum))).at(-1)!;
  const band = data.length > 0 ? (bottom - top) / data.length : 0;
  const thickness = Math.min(band * 0.8, BAR_MAX_THICKNESS);
  const every = labelStep(band, FONT_SIZE + 2);
  const active = pointed.active;
  const lengthOf = (v: number) => (Math.max(0, v) / xMax) * Math.max(0, end - start);
  const rows = data.map((s, i) => {
    const length = lengthOf(s.sum);
    const centre = top + band * (i + 0.5);
    return { ...s, length, centre, x: rtl ? end - length : start };
  });

  return (
    <ChartCard testId="category-bars" title={t("spendingByCategory")}>
        <div ref={box} className="relative h-[300px] w-full" dir="ltr" style={ltr}>
          {end > start && (
            <svg
              className="chart-surface block outline-none"
              width={width}
              height={BARS_HEIGHT}
              role="img"
              aria-label={t("spendingByCategory")}
              {...pointed.surface}
              onPointerMove={(e) => {
                const y = e.clientY - e.currentTarget.getBoundingClientRect().top;
                const i = Math.floor((y - top) / band);
                pointed.setActive(i >= 0 && i < data.length ? i : null);
              }}
            >
              {active !== null && (
                <rect x={start} y={top + band * active} width={end - start} height={band} fill="var(--muted)" />
              )}
              {rows.map((r, i) => (
                <g key={r.key}>
                  {i % every === 0 && (
                    <text
                      className="chart-tick"
                      data-axis="y"
                      x={rtl ? end + TICK_GAP : start - TICK_GAP}
                      y={r.centre}
                      dy="0.355em"
                      textAnchor={rtl ? "start" : "end"}
                      {...tickText}
                    >
                      {r.short}
                    </text>
                  )}
                  {r.length > 0 && (
                    <rect
                      className="chart-bar"
                      x={r.x}
                      y={r.centre - thickness / 2}
                      width={r.length}
                      height={thickness}
                      rx={Math.min(4, r.length / 2, thickness / 2)}
                      fill={r.color}
                    />
                  )}
                  <text
                    className="chart-bar-label"
                    x={rtl ? r.x - BAR_LABEL_OFFSET : r.x + r.length + BAR_LABEL_OFFSET}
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
          )}
          {active !== null && rows[active] && (
            <ChartTooltip
              x={rtl ? rows[active].x : rows[active].x + rows[active].length}
              y={rows[active].centre}
              width={width}
              rtl={rtl}
            >
              <TooltipLine color={rows[active].color} name={rows[active].label} value={formatCurrency(rows[active].sum, props.currency, props.locale, 2)} />
            </ChartTooltip>
          )}
        </div>
    </ChartCard>
  );
}
