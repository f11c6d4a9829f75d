// The period picker: a trigger showing the period, and a pop-over with the seven presets and a
// one-month range calendar (side by side from 640 pixels; below, the presets and a Custom step
// that swaps the list for the calendar).
import { useState } from "react";
import { CalendarDays } from "lucide-react";
import { useTranslations } from "use-intl";
import { Button } from "@/components/button";
import { Calendar } from "@/components/calendar";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/popover";
import { Separator } from "@/components/separator";
import { formatFixedEnglishDate } from "@/i18n/format";
import { calendarDateAtLocalTime, todayLocal } from "@/lib/calendarDate";
import { useMediaQuery } from "@/lib/useMediaQuery";
import { customPeriod, presetPeriod, STATS_PRESETS, type StatsPeriod } from "./period";

export const SMALL_FORM_QUERY = "(max-width: 639.98px)";

export function PeriodPicker(props: { period: StatsPeriod; onPeriod: (p: StatsPeriod) => void; dir: "ltr" | "rtl" }) {
  const t = useTranslations("account.dateFilter");
  const small = useMediaQuery(SMALL_FORM_QUERY);
  const [open, setOpen] = useState(false);
  const [custom, setCustom] = useState(false);
  // The first day clicked since the pop-over opened: a start waiting for its end.
  const [start, setStart] = useState<Date | null>(null);

  const onOpenChange = (next: boolean) => {
    setOpen(next);
    setStart(null);
    if (!next) setCustom(false); // any way of closing brings the preset list back
  };

  const today = todayLocal();
  const from = calendarDateAtLocalTime(props.period.first, 0)!;
  const to = calendarDateAtLocalTime(props.period.last, 0)!;

  const presets = (
    <div className="flex flex-col gap-1" data-testid="period-presets">
      {STATS_PRESETS.map((p) => (
        <Button
          key={p}
          variant={props.period.preset === p ? "secondary" : "ghost"}
          size="sm"
          className="justify-start"
          onClick={() => {
            // Computed from the moment of the choice, not from when the screen opened.
            props.onPeriod(presetPeriod(p, new Date()));
            onOpenChange(false);
          }}
        >
          {t(p)}
        </Button>
      ))}
    </div>
  );

  const calendar = (
    <div data-testid="period-calendar">
      <Calendar
      mode="range"
      dir={props.dir}
      defaultMonth={to}
      selected={{ from, to }}
      disabled={{ after: calendarDateAtLocalTime(today, 0)! }}
      onSelect={(_range, day) => {
        // A first click starts a new range of that one day; the next click gives it its end.
        if (start === null) {
          setStart(day);
          props.onPeriod(customPeriod(day));
        } else {
          setStart(null);
          props.onPeriod(customPeriod(start, day));
        }
      }}
    />
    </div>
  );

  return (
    <Popover open={open} onOpenChange={onOpenChange}>
      <PopoverTrigger asChild>
        <Button variant="secondary" data-testid="period-trigger">
          <CalendarDays aria-hidden />
          {small
            ? t("custom")
            : `${formatFixedEnglishDate(props.period.first)} - ${formatFixedEnglishDate(props.period.last)}`}
        </Button>
      </PopoverTrigger>
      <PopoverContent align="start" className="w-auto p-2" data-testid="period-popover">
        {small ? (
          custom ? (
            calendar
          ) : (
            <div className="flex flex-col gap-1">
              {presets}
              <Button variant="ghost" size="sm" className="justify-start font-medium" onClick={() => setCustom(true)}>
                {t("custom")}
              </Button>
            </div>
          )
        ) : (
          <div className="flex gap-2">
            {presets}
            <Separator orientation="vertical" className="h-auto self-stretch" />
            {calendar}
          </div>
        )}
      </PopoverContent>
    </Popover>
  );
}
