// The add and edit dialog of a category or a wallet. Only Save saves (the fields sit in no
// form, so Enter does not); the dialog closes by its close button, Escape or a click outside.
// A refused save keeps the dialog and its fields, with a line saying the save failed.
import { useId } from "react";
import { Check } from "lucide-react";
import { useTranslations } from "use-intl";
import { Button } from "@/components/button";
import { Dialog, DialogContent, DialogHeader, DialogTitle } from "@/components/dialog";
import { Input } from "@/components/input";
import { Label } from "@/components/label";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/popover";
import { cn } from "@/lib/utils";
import { resolveIcon } from "@/workspace/icons";
import { CATEGORY_COLORS, canSaveRow, getCategoryIcons, getWalletIcons, type CategoryForm, type WalletForm } from "./rows";

export type RowForm = CategoryForm | WalletForm;

export interface RowDialogProps {
  kind: "categories" | "wallets";
  mode: "add" | "edit";
  open: boolean;
  onOpenChange: (open: boolean) => void;
  form: RowForm;
  onChange: (form: RowForm) => void;
  saving: boolean;
  /** The last save was refused. */
  failed: boolean;
  onSave: () => void;
}

export function RowDialog(props: RowDialogProps) {
  const { kind, form, saving } = props;
  const t = useTranslations(`account.settings.${kind}`);
  const base = useId();
  const id = (name: string) => `${base}-${name}`;
  const set = (patch: Partial<CategoryForm> | Partial<WalletForm>) => props.onChange({ ...form, ...patch } as RowForm);
  const isCategory = kind === "categories";
  const color = isCategory ? (form as CategoryForm).color : undefined;

  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent className="max-h-[90vh] overflow-y-auto" data-testid="row-dialog" aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{props.mode === "add" ? t("addTitle") : t("editTitle")}</DialogTitle>
        </DialogHeader>
        <div className="grid gap-4">
          <div className="grid gap-2">
            <Label htmlFor={id("name")}>{t("name")}</Label>
            <Input id={id("name")} value={form.name} placeholder={t("namePlaceholder")} onChange={(e) => set({ name: e.target.value })} />
          </div>
          <div className={cn("grid gap-4", isCategory && "sm:grid-cols-[auto_1fr]")}>
            <div className="grid content-start gap-2">
              <Label htmlFor={id("icon")}>{t("icon")}</Label>
              <IconPicker id={id("icon")} label={t("icon")} icons={isCategory ? getCategoryIcons() : getWalletIcons()} value={form.icon} color={color} onChange={(icon) => set({ icon })} />
            </div>
            {isCategory && (
              <div className="grid content-start gap-2">
                <Label id={id("color")}>{t("color")}</Label>
                <div role="radiogroup" aria-labelledby={id("color")} className="grid w-fit grid-cols-8 gap-2" data-testid="color-palette">
                  {CATEGORY_COLORS.map((c) => {
                    const chosen = c === color;
                    return (
                      <button
                        key={c}
                        type="button"
                        role="radio"
                        aria-checked={chosen}
                        aria-label={c}
                        title={c}
                        className={cn("flex size-7 cursor-pointer items-center justify-center rounded-full outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50", chosen && "ring-2 ring-foreground/30 ring-offset-1")}
                        style={{ backgroundColor: c }}
                        data-color={c}
                        onClick={() => set({ color: c })}
                      >
                        {chosen && <Check className="size-4 text-white" aria-hidden />}
                      </button>
                    );
                  })}
                </div>
              </div>
            )}
          </div>
          {!isCategory && (
            <div className="grid gap-2">
              <Label htmlFor={id("goal")}>{t("monthlyGoal")}</Label>
              <Input
                id={id("goal")}
                type="number"
                inputMode="decimal"
                min="0"
                step="0.01"
                value={(form as WalletForm).goal}
                placeholder={t("goalPlaceholder")}
                onChange={(e) => set({ goal: e.target.value })}
              />
            </div>
          )}
          <div className="grid gap-2">
            <Label htmlFor={id("description")}>{t("descriptionLabel")}</Label>
            <Input id={id("description")} value={form.description} placeholder={t("descriptionPlaceholder")} onChange={(e) => set({ description: e.target.value })} />
          </div>
          <Label className="w-fit cursor-pointer">
            <input type="checkbox" className="size-4 accent-primary" checked={form.enabled} onChange={(e) => set({ enabled: e.target.checked })} />
            {t("enabled")}
          </Label>
        </div>
        {props.failed && (
          <p className="text-sm text-destructive" role="alert" data-testid="row-save-error">
            {t("saveError")}
          </p>
        )}
        <div className="flex justify-end">
          <Button disabled={!canSaveRow(form.name, saving)} onClick={props.onSave}>
            {saving ? t("saving") : t("save")}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

/**
 * A square button showing the current icon; it opens a grid of the offered icons. Choosing
 * one keeps the grid open until a click outside it or Escape.
 */
function IconPicker({ id, label, icons, value, color, onChange }: { id: string; label: string; icons: readonly string[]; value: string; color?: string; onChange: (icon: string) => void }) {
  const Current = resolveIcon(value);
  return (
    <Popover>
      <PopoverTrigger asChild>
        <Button id={id} variant="outline" size="icon" className="size-10" aria-label={label} data-testid="icon-picker" data-icon={value}>
          <Current className="size-5" style={color ? { color } : undefined} aria-hidden />
        </Button>
      </PopoverTrigger>
      <PopoverContent align="start" className="w-auto p-2" data-testid="icon-grid">
        <div className="grid grid-cols-5 gap-1" role="listbox" aria-label={label}>
          {icons.map((name) => {
            const Glyph = resolveIcon(name);
            const chosen = name === value;
            return (
              <button
                key={name}
                type="button"
                role="option"
                aria-selected={chosen}
                aria-label={name}
                title={name}
                className={cn("flex size-9 cursor-pointer items-center justify-center rounded-md hover:bg-accent", chosen && "ring-2 ring-primary")}
                data-icon={name}
                onClick={() => onChange(name)}
              >
                <Glyph className="size-5" style={color ? { color } : undefined} aria-hidden />
              </button>
            );
          })}
        </div>
      </PopoverContent>
    </Popover>
  );
}
