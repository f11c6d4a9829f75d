// A labelled form field, and a drop-down over a fixed list of options that still shows a
// value the list lacks (a currency no longer enabled, a disabled category's raw id).
import type { ReactNode } from "react";
import { cn } from "@/lib/utils";
import { Label } from "./label";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "./select";

export function FormField({ id, label, className, children }: { id: string; label: string; className?: string; children: ReactNode }) {
  return (
    <div className={cn("grid gap-2", className)}>
      <Label htmlFor={id}>{label}</Label>
      {children}
    </div>
  );
}

export interface SelectOption {
  value: string;
  label: string;
}

export function OptionSelect({ id, label, value, options, onChange }: { id: string; label: string; value: string; options: readonly SelectOption[]; onChange: (value: string) => void }) {
  const shown = options.find((o) => o.value === value)?.label ?? value;
  return (
    <FormField id={id} label={label}>
      <Select value={value} onValueChange={onChange}>
        <SelectTrigger id={id} className="w-full" aria-label={label}>
          <SelectValue>{shown}</SelectValue>
        </SelectTrigger>
        <SelectContent>
          {options.map((o) => (
            <SelectItem key={o.value} value={o.value}>
              {o.label}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </FormField>
  );
}
