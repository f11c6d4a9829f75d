// The chart cards of the Stats screen: daily trend, category share (donut), category
// breakdown and top-category bars. Right-to-left layouts mirror the charts' geometry
// themselves (time runs from right to left, bars grow leftwards, the axis sits at the right)
// while the drawing keeps left-to-right text anchoring, so labels never spill over the bars.
import { useId, type ReactNode } from "react";
import { ChartColumn, ChartPie, ListOrdered, Tags } from "lucide-react";
import { useTranslations } from "use-intl";
import { Area, AreaChart, Bar, BarChart, CartesianGrid, Cell, Pie, PieChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from "recharts";
import { FadeGradient } from "@/charts/chartParts";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/card";
import { formatCurrency, formatWholeNumber } from "@/i18n/format";
import { barName, BAR_COUNT, formatPercent, roundHalfUp, type CategoryEntry, type TrendPoint } from "./derive";

interface ChartProps {
  currency: string;
  locale: string;
  rtl: boolean;
}

export function EmptyPanel({ children }: { children: ReactNode }) {
  return (
    <div
      className="flex min-h-48 items-center justify-center rounded-lg border border-dashed p-4 text-center text-sm text-muted-foreground"
      data-testid="empty-panel"
    >
      {children}
    </div>
  );
}

function ChartCard(props: { title: string; icon?: ReactNode; testId: string; children: ReactNode }) {
  return (
    <Card data-testid={props.testId} className="min-w-0">
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          {props.icon}
          {props.title}
        </CardTitle>
      </CardHeader>
      <CardContent>{props.children}</CardContent>
    </Card>
  );
}

/** Chart drawing stays left to right; the charts mirror their own geometry instead. */
const ltr = { direction: "ltr" } as const;

export function TrendChart(props: ChartProps & { points: TrendPoint[] }) {
  const t = useTranslations("account.dashboard");
  const gradient = useId().replace(/:/g, "");
  const grouping = new Intl.NumberFormat(props.locale);
  return (
    <ChartCard title={t("trend")} icon={<ChartColumn className="size-4" aria-hidden />} testId="stats-trend">
      {props.points.length === 0 ? (
        <EmptyPanel>{t("emptyTrend")}</EmptyPanel>
      ) : (
        <div className="h-[280px] w-full" dir="ltr" style={ltr}>
          <ResponsiveContainer width="100%" height="100%">
            <AreaChart
              data={props.points}
              margin={props.rtl ? { top: 8, right: 0, left: 24, bottom: 0 } : { top: 8, right: 24, left: 0, bottom: 0 }}
            >
              <defs>
                <FadeGradient id={gradient} opacity={0.35} />
              </defs>
              <CartesianGrid strokeDasharray="3 3" vertical={false} />
              <XAxis
                dataKey="label"
                reversed={props.rtl}
                interval="preserveStartEnd"
                minTickGap={12}
                tickLine={false}
                axisLine={false}
                fontSize={12}
              />
              <YAxis
                orientation={props.rtl ? "right" : "left"}
                width={84}
                tickFormatter={(v: number) => formatCurrency(v, props.currency, props.locale, 0)}
                tickLine={false}
                axisLine={false}
                fontSize={12}
              />
              <Tooltip formatter={(v) => [grouping.format(Number(v)), "Total"]} />
              <Area
                type="monotone"
                dataKey="total"
                name="Total"
                stroke="var(--primary)"
                strokeWidth={2}
                fill={`url(#${gradient})`}
                dot={{ r: 3, fill: "var(--primary)" }}
                isAnimationActive={false}
              />
            </AreaChart>
          </ResponsiveContainer>
        </div>
      )}
    </ChartCard>
  );
}

export function CategoryDonut(props: ChartProps & { entries: CategoryEntry[]; total: number }) {
  const t = useTranslations("account.dashboard");
  return (
    <ChartCard title={t("categoryShare")} icon={<ChartPie className="size-4" aria-hidden />} testId="stats-donut">
      {props.entries.length === 0 ? (
        <EmptyPanel>{t("emptyCategories")}</EmptyPanel>
      ) : (
        <div className="relative mx-auto aspect-square max-h-[280px] w-full max-w-[280px]" dir="ltr" style={ltr}>
          <ResponsiveContainer width="100%" height="100%">
            <PieChart>
              <Tooltip
                formatter={(v, _n, item) => [
                  formatCurrency(Number(v), props.currency, props.locale, 0),
                  (item?.payload as CategoryEntry | undefined)?.name,
                ]}
              />
              <Pie
                data={props.entries}
                dataKey="amount"
                nameKey="name"
                innerRadius={62}
                outerRadius={92}
                strokeWidth={2}
                isAnimationActive={false}
              >
                {props.entries.map((e) => (
                  <Cell key={e.id} fill={e.fill} />
                ))}
              </Pie>
            </PieChart>
          </ResponsiveContainer>
          <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center">
            <span className="text-2xl font-bold" data-testid="donut-total">
              {formatWholeNumber(roundHalfUp(props.total), props.locale)}
            </span>
            <span className="text-xs text-muted-foreground">{props.currency}</span>
          </div>
        </div>
      )}
    </ChartCard>
  );
}

export function CategoryBreakdown(props: ChartProps & { entries: CategoryEntry[] }) {
  const t = useTranslations("account.dashboard");
  return (
    <ChartCard title={t("categoryBreakdown")} icon={<ListOrdered className="size-4" aria-hidden />} testId="stats-breakdown">
      {props.entries.length === 0 ? (
        <EmptyPanel>{t("emptyCategories")}</EmptyPanel>
      ) : (
        <div className="flex flex-col gap-4">
          {props.entries.map((e) => (
            <div key={e.id} className="flex flex-col gap-2" data-testid="breakdown-row">
              <div className="flex items-center gap-2 text-sm">
                <span className="size-2.5 shrink-0 rounded-full" style={{ backgroundColor: e.fill }} aria-hidden />
                <span className="min-w-0 flex-1 truncate" data-testid="breakdown-name">
                  {e.name}
                </span>
                <span className="font-medium tabular-nums" data-testid="breakdown-amount">
                  {formatCurrency(e.amount, props.currency, props.locale, 0)}
                </span>
                <span className="w-12 text-end text-muted-foreground tabular-nums" data-testid="breakdown-percent">
                  {formatPercent(e.percentage)}
                </span>
              </div>
              <div className="h-2 w-full overflow-hidden rounded-full bg-muted">
                <div
                  className="h-full rounded-full"
                  style={{ width: `${Math.min(100, e.percentage)}%`, backgroundColor: e.fill }}
                  data-testid="breakdown-bar"
                />
              </div>
            </div>
          ))}
        </div>
      )}
    </ChartCard>
  );
}

/** A category name on one line: the axis would otherwise wrap names at their blanks. */
function CategoryTick(props: { x?: number | string; y?: number | string; textAnchor?: string; payload?: { value?: unknown } }) {
  return (
    <text
      x={props.x}
      y={props.y}
      dy={4}
      textAnchor={props.textAnchor as "start" | "end" | "middle" | undefined}
      fontSize={12}
      fill="#666"
      className="recharts-cartesian-axis-tick-value"
    >
      {String(props.payload?.value ?? "")}
    </text>
  );
}

export function TopCategoryBars(props: ChartProps & { entries: CategoryEntry[] }) {
  const t = useTranslations("account.dashboard");
  const data = props.entries.slice(0, BAR_COUNT).map((e) => ({ ...e, short: barName(e.name), value: roundHalfUp(e.amount, 2) }));
  return (
    <ChartCard title={t("categoryBars")} icon={<Tags className="size-4" aria-hidden />} testId="stats-bars">
      {data.length === 0 ? (
        <EmptyPanel>{t("emptyCategories")}</EmptyPanel>
      ) : (
        <div className="h-[320px] w-full" dir="ltr" style={ltr}>
          <ResponsiveContainer width="100%" height="100%">
            <BarChart data={data} layout="vertical" margin={{ top: 4, right: 8, left: 8, bottom: 4 }}>
              <XAxis type="number" hide reversed={props.rtl} />
              <YAxis
                type="category"
                dataKey="short"
                orientation={props.rtl ? "right" : "left"}
                width={120}
                tick={CategoryTick}
                tickLine={false}
                axisLine={false}
                fontSize={12}
              />
              <Tooltip
                formatter={(v, _n, item) => [
                  formatCurrency(Number(v), props.currency, props.locale, 2),
                  (item?.payload as CategoryEntry | undefined)?.name,
                ]}
              />
              <Bar dataKey="value" radius={4} isAnimationActive={false}>
                {data.map((e) => (
                  <Cell key={e.id} fill={e.fill} />
                ))}
              </Bar>
            </BarChart>
          </ResponsiveContainer>
        </div>
      )}
    </ChartCard>
  );
}
