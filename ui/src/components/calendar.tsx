// A one-month calendar on react-day-picker, styled like the other owned primitives. It keeps
// the library's English month and weekday names; in right-to-left layout the grid and its
// navigation arrows are mirrored.
import type { ComponentProps } from "react";
import { ChevronLeft, ChevronRight } from "lucide-react";
import { DayPicker } from "react-day-picker";
import { buttonVariants } from "@/components/button";
import { cn } from "@/lib/utils";

export function Calendar({ className, classNames, dir, ...props }: ComponentProps<typeof DayPicker>) {
  const rtl = dir === "rtl";
  return (
    <DayPicker
      dir={dir}
      showOutsideDays
      className={cn("p-1", className)}
      classNames={{
        months: "relative flex flex-col",
        month: "flex flex-col gap-3",
        month_caption: "flex h-8 items-center justify-center",
        caption_label: "text-sm font-medium",
        nav: "absolute inset-x-0 top-0 flex items-center justify-between",
        button_previous: cn(buttonVariants({ variant: "ghost", size: "icon" }), "size-8 z-10"),
        button_next: cn(buttonVariants({ variant: "ghost", size: "icon" }), "size-8 z-10"),
        month_grid: "border-collapse",
        weekdays: "flex",
        weekday: "w-9 text-center text-[0.8rem] font-normal text-muted-foreground",
        week: "mt-1 flex w-full",
        day: "size-9 p-0 text-center text-sm",
        day_button: "size-9 rounded-md hover:bg-accent disabled:pointer-events-none",
        selected: "",
        range_start: "rounded-s-md bg-primary text-primary-foreground [&>button]:hover:bg-primary",
        range_end: "rounded-e-md bg-primary text-primary-foreground [&>button]:hover:bg-primary",
        range_middle: "rounded-none bg-accent text-accent-foreground",
        today: "font-semibold",
        outside: "text-muted-foreground opacity-60",
        disabled: "text-muted-foreground opacity-40",
        hidden: "invisible",
        ...classNames,
      }}
      components={{
        // The arrows point the way the months run: mirrored in right-to-left layout.
        Chevron: ({ orientation }) => {
          const back = orientation === "left";
          const Icon = back !== rtl ? ChevronLeft : ChevronRight;
          return <Icon className="size-4" aria-hidden />;
        },
      }}
      {...props}
    />
  );
}
