// One short line under a form field saying why Save is disabled (or, for a far date, what to
// check), in the current locale.
import { useLocale, useTranslations } from "use-intl";
import { formatFixedDate, formatWholeNumber } from "@/i18n/format";
import {
  EARLIEST_DATE,
  LATEST_DATE,
  MAX_AMOUNT,
  WARN_YEARS_BACK,
  characterCount,
  type DateWarning,
  type LimitProblem,
} from "@/lib/limits";
import { cn } from "@/lib/utils";

export function LimitHint({
  problem,
  text = "",
  max = 0,
  testId,
}: {
  problem: LimitProblem | DateWarning | null;
  /** The field's text, for the length message. */
  text?: string;
  /** The field's length bound, for the length message. */
  max?: number;
  testId?: string;
}) {
  const t = useTranslations("account.inputLimits");
  const locale = useLocale();
  if (!problem) return null;
  let message: string;
  switch (problem) {
    case "amountTooLarge":
      message = t("amountTooLarge", { max: formatWholeNumber(MAX_AMOUNT, locale) });
      break;
    case "textTooLong":
      message = t("textTooLong", { max: String(max), count: String(characterCount(text)) });
      break;
    case "dateOutOfRange":
      message = t("dateOutOfRange", { from: formatFixedDate(EARLIEST_DATE), to: formatFixedDate(LATEST_DATE) });
      break;
    case "dateLongAgo":
      message = t("dateLongAgo", { years: String(WARN_YEARS_BACK) });
      break;
    default:
      message = t(problem);
  }
  // A missing value is the form's starting state: said quietly. Everything else stands out.
  const quiet = problem === "amountMissing" || problem === "descriptionMissing" || problem === "dateMissing";
  const warning = problem === "dateFarAhead" || problem === "dateLongAgo";
  return (
    <p
      className={cn("text-xs", quiet ? "text-muted-foreground" : warning ? "text-amber-600 dark:text-amber-400" : "text-destructive")}
      data-testid={testId}
      data-problem={problem}
      role={quiet ? undefined : "status"}>
      {message}
    </p>
  );
}
