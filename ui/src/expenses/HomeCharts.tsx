// The three charts of the Home screen: daily area, category ring and category bars. In a
// right-to-left interface the charts mirror their own geometry (days run leftwards, bars grow
// leftwards with their names at the right and amounts beyond their ends) while the drawing
// keeps left-to-right text anchoring, so no label lands on a bar or is cut at the edge.
import { useId, useState } from "react";
import { useTranslations } from "use-intl";
import {
  Area,
  AreaChart,
  Bar,
  BarChart,
  CartesianGrid,
  Cell,
  LabelList,
  Legend,
  Pie,
  PieChart,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
} from "recharts";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/card";
import { formatChartDayLabel, formatCurrency, formatWholeNumber } from "@/i18n/format";
import { directionOf, isLocale } from "@/i18n/locales";
import { barLabel, type DailyPoint, type RingSlice } from "./derive";

const isRtl = (locale: string) => isLocale(locale) && directionOf(locale) === "rtl";
const ltr = { direction: "ltr" } as const;

export function DailyChart(props: { points: DailyPoint[]; interval: number; currency: string; locale: string }) {
  const t = useTranslations("account.expenses");
  const gradient = useId().replace(/:/g, "");
  const money = (v: number, decimals: number) => formatCurrency(v, props.currency, props.locale, decimals);
  const rtl = isRtl(props.locale);
  return (
    <Card data-testid="daily-chart">
      <CardHeader>
        <CardTitle>{t("dailySpending")}</CardTitle>
      </CardHeader>
      <CardContent>
        <div className="h-[200px] w-full" dir="ltr" style={ltr}>
          <ResponsiveContainer width="100%" height="100%">
            <AreaChart
              data={props.points}
              margin={rtl ? { top: 8, right: 0, left: 28, bottom: 0 } : { top: 8, right: 28, left: 0, bottom: 0 }}
            >
              <defs>
                <linearGradient id={gradient} x1="0" y1="0" x2="0" y2="1">
                  <stop offset="5%" style={{ stopColor: "var(--primary)", stopOpacity: 0.4 }} />
                  <stop offset="95%" style={{ stopColor: "var(--primary)", stopOpacity: 0 }} />
                </linearGradient>
              </defs>
              <CartesianGrid strokeDasharray="3 3" vertical={false} />
              <XAxis
                dataKey="date"
                reversed={rtl}
                tickFormatter={(d: string) => formatChartDayLabel(d)}
                interval={props.interval}
                tickLine={false}
                axisLine={false}
                fontSize={12}
              />
              <YAxis
                orientation={rtl ? "right" : "left"}
                width={90}
                tickFormatter={(v: number) => money(v, 0)}
                tickLine={false}
                axisLine={false}
                fontSize={12}
              />
              <Tooltip
                labelFormatter={(d) => formatChartDayLabel(String(d))}
                formatter={(v) => [money(Number(v), 2), "Total"]}
              />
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
      </CardContent>
    </Card>
  );
}

function useSliceNames(slices: RingSlice[]) {
  const t = useTranslations("account.expenses");
  return slices.map((s) => ({ ...s, label: s.name ?? t("uncategorized") }));
}

export function CategoryRing(props: { slices: RingSlice[]; total: number; currency: string; locale: string }) {
  const t = useTranslations("account.expenses");
  const data = useSliceNames(props.slices);
  // The legend goes below the square, not inside it: inside, a long list of categories took the
  // ring's room until it had none left.
  const [legend, setLegend] = useState<HTMLDivElement | null>(null);
  return (
    <Card data-testid="category-ring">
      <CardHeader>
        <CardTitle>{t("monthlySpending")}</CardTitle>
      </CardHeader>
      <CardContent>
        <div className="relative mx-auto aspect-square max-h-[300px] w-full max-w-[300px]" dir="ltr" style={ltr}>
          <ResponsiveContainer width="100%" height="100%">
            <PieChart>
              <Tooltip formatter={(v, _n, item) => [formatCurrency(Number(v), props.currency, props.locale, 2), item?.payload?.label]} />
              <Pie
                data={data}
                dataKey="sum"
                nameKey="label"
                innerRadius={60}
                outerRadius="80%"
                strokeWidth={2}
                isAnimationActive={false}
              >
                {data.map((s) => (
                  <Cell key={s.key} fill={s.color} />
                ))}
              </Pie>
              {legend && <Legend portal={legend} itemSorter={null} />}
            </PieChart>
          </ResponsiveContainer>
          <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center">
            <span className="text-2xl font-bold" data-testid="ring-total">
              {formatWholeNumber(props.total, props.locale)}
            </span>
            <span className="text-xs text-muted-foreground">{props.currency}</span>
          </div>
        </div>
        <div ref={setLegend} className="mt-2" dir="ltr" style={ltr} />
      </CardContent>
    </Card>
  );
}

export function CategoryBars(props: { slices: RingSlice[]; currency: string; locale: string }) {
  const t = useTranslations("account.expenses");
  const data = useSliceNames(props.slices).map((s) => ({ ...s, short: barLabel(s.label) }));
  const rtl = isRtl(props.locale);
  return (
    <Card data-testid="category-bars">
      <CardHeader>
        <CardTitle>{t("spendingByCategory")}</CardTitle>
      </CardHeader>
      <CardContent>
        <div className="h-[300px] w-full" dir="ltr" style={ltr}>
          <ResponsiveContainer width="100%" height="100%">
            <BarChart
              data={data}
              layout="vertical"
              margin={rtl ? { top: 4, right: 4, left: 72, bottom: 4 } : { top: 4, right: 72, left: 4, bottom: 4 }}
            >
              <XAxis type="number" hide reversed={rtl} />
              <YAxis
                type="category"
                dataKey="short"
                orientation={rtl ? "right" : "left"}
                width={110}
                tickLine={false}
                axisLine={false}
                fontSize={12}
              />
              <Tooltip
                formatter={(v, _n, item) => [formatCurrency(Number(v), props.currency, props.locale, 2), item?.payload?.label]}
              />
              <Bar dataKey="sum" radius={4} isAnimationActive={false}>
                {data.map((s) => (
                  <Cell key={s.key} fill={s.color} />
                ))}
                <LabelList
                  dataKey="sum"
                  // Beyond the bar's end: with the axis reversed the end is at the left.
                  position="right"
                  fontSize={12}
                  formatter={(v: unknown) => formatCurrency(Number(v), props.currency, props.locale, 0)}
                />
              </Bar>
            </BarChart>
          </ResponsiveContainer>
        </div>
      </CardContent>
    </Card>
  );
}
