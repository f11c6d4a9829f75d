// The line a tab shows when its latest save was refused: what the tab shows again is the
// stored value, not the change that failed.
import { useTranslations } from "use-intl";

export function SaveFailed() {
  const t = useTranslations("account.settings");
  return (
    <p className="text-sm text-destructive" role="alert" data-testid="settings-save-failed">
      {t("saveFailed")}
    </p>
  );
}
