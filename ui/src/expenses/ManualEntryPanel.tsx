// Stands in the recorder's place with its manual-entry button.
import { Plus } from "lucide-react";
import { useTranslations } from "use-intl";
import { Button } from "@/components/button";
import { Card, CardContent } from "@/components/card";

export function ManualEntryPanel({ onManualEntry }: { onManualEntry: () => void }) {
  const t = useTranslations("account.voiceExpense");
  return (
    <Card>
      <CardContent className="flex justify-center pt-6">
        <Button variant="outline" onClick={onManualEntry}>
          <Plus aria-hidden />
          {t("manualEntry")}
        </Button>
      </CardContent>
    </Card>
  );
}
