import { Monitor, Moon, Sun } from "lucide-react";
import { useTranslations } from "use-intl";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/tooltip";
import { cn } from "@/lib/utils";
import { useTheme } from "./ThemeProvider";
import type { ThemePreference } from "./theme";

const options: { value: ThemePreference; key: "themeLight" | "themeDark" | "themeSystem"; Icon: typeof Sun }[] = [
  { value: "light", key: "themeLight", Icon: Sun },
  { value: "dark", key: "themeDark", Icon: Moon },
  { value: "system", key: "themeSystem", Icon: Monitor },
];

export function ThemeSwitch() {
  const t = useTranslations("account");
  const { theme, setTheme } = useTheme();
  return (
    <div className="flex w-fit items-center gap-1 rounded-full border bg-background p-1" data-testid="theme-switch">
      {options.map(({ value, key, Icon }) => (
        <Tooltip key={value}>
          <TooltipTrigger asChild>
            <button
              type="button"
              aria-label={t(key)}
              aria-pressed={theme === value}
              onClick={() => setTheme(value)}
              className={cn(
                "flex size-7 cursor-pointer items-center justify-center rounded-full text-muted-foreground transition-colors hover:text-foreground",
                theme === value && "bg-primary text-primary-foreground hover:text-primary-foreground",
              )}
            >
              <Icon className="size-4" />
            </button>
          </TooltipTrigger>
          <TooltipContent side="top">{t(key)}</TooltipContent>
        </Tooltip>
      ))}
    </div>
  );
}
