// The Language tab: the spoken language and its regional variant, used to pick the
// transcription service and language of voice capture.
import { useMemo, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { Languages } from "lucide-react";
import { useTranslations } from "use-intl";
import type { Settings } from "@/backend/types";
import { Badge } from "@/components/badge";
import { Button } from "@/components/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/card";
import { Label } from "@/components/label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/select";
import { Skeleton } from "@/components/skeleton";
import { freshTimes, queryKeys } from "@/workspace/queryKeys";
import { fetchVariants } from "./api";
import { canSaveLanguage, chooseLanguage, chosenVariant, initialChoice, languageGroups, providerLabel, type LanguageChoice } from "./language";
import { SaveFailed } from "./SaveFailed";
import { useSettingsSave } from "./useSettingsSave";

// The pickers' "nothing chosen" entries (the select primitive has no empty value).
const NONE = "__none__";

export function LanguageTab({ settings }: { settings: Settings }) {
  const t = useTranslations("account.settings.spokenLanguage");
  const variants = useQuery({ queryKey: queryKeys.spokenLanguageVariants, queryFn: fetchVariants, staleTime: freshTimes.spokenLanguageVariants });
  const groups = useMemo(() => languageGroups(variants.data ?? []), [variants.data]);
  const saved = settings.spoken_language_variant_id ?? null;
  // Until the user picks something the pickers follow the stored row.
  const [picked, setPicked] = useState<LanguageChoice | null>(null);
  const choice = picked ?? initialChoice(saved, groups);
  const { save, saving, failed } = useSettingsSave(settings.user_id);

  const group = groups.find((g) => g.name === choice.language);
  const variant = chosenVariant(choice.variantId, groups);

  return (
    <Card data-testid="settings-language">
      <CardHeader>
        <CardTitle className="flex items-center gap-2">
          <Languages className="size-5" aria-hidden />
          <h2>{t("title")}</h2>
        </CardTitle>
        <CardDescription>{t("description")}</CardDescription>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        {variants.isPending ? (
          <div className="grid gap-4 sm:grid-cols-2" data-testid="language-loading">
            <Skeleton className="h-14 w-full" />
            <Skeleton className="h-14 w-full" />
          </div>
        ) : (
          <div className="grid gap-4 sm:grid-cols-2">
            <div className="grid gap-2">
              <Label htmlFor="spoken-language">{t("language")}</Label>
              <Select value={choice.language ?? NONE} onValueChange={(v) => setPicked(chooseLanguage(v === NONE ? null : v, groups))}>
                <SelectTrigger id="spoken-language" className="w-full" aria-label={t("language")}>
                  <SelectValue />
                </SelectTrigger>
                <SelectContent>
                  <SelectItem value={NONE}>{t("selectLanguage")}</SelectItem>
                  {groups.map((g) => (
                    <SelectItem key={g.name} value={g.name}>
                      {g.name}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            </div>
            <div className="grid gap-2">
              <Label htmlFor="spoken-variant">{t("variant")}</Label>
              <Select
                value={group ? (choice.variantId ?? NONE) : NONE}
                disabled={!group}
                onValueChange={(v) => setPicked({ language: choice.language, variantId: v === NONE ? null : v })}
              >
                <SelectTrigger id="spoken-variant" className="w-full" aria-label={t("variant")}>
                  <SelectValue />
                </SelectTrigger>
                <SelectContent>
                  {group ? (
                    group.variants.map((v) => (
                      <SelectItem key={v.id} value={v.id}>
                        {v.display_name}
                      </SelectItem>
                    ))
                  ) : (
                    <SelectItem value={NONE}>{t("selectVariant")}</SelectItem>
                  )}
                </SelectContent>
              </Select>
            </div>
          </div>
        )}
        {variant && (
          <p className="flex items-center gap-2 text-sm" data-testid="language-provider">
            <span>{t("provider")}:</span>
            <Badge variant="secondary">{providerLabel(variant.provider)}</Badge>
          </p>
        )}
        {failed && <SaveFailed />}
        <div>
          <Button
            size="sm"
            disabled={!canSaveLanguage(choice.variantId, saved, saving)}
            onClick={() => save({ spoken_language_variant_id: choice.variantId }, () => setPicked(null))}
          >
            {saving ? t("saving") : t("save")}
          </Button>
        </div>
      </CardContent>
    </Card>
  );
}
