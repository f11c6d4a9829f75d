// The Home screen's way in: the import's code (readers, review table) loads when Home has drawn,
// not with Home's own first script.
import { lazy, Suspense } from "react";
import type { BankImportButtonProps } from "./BankImportButton";

const BankImportButton = lazy(() => import("./BankImportButton"));

export function BankImportEntry(props: BankImportButtonProps) {
  return (
    <Suspense fallback={null}>
      <BankImportButton {...props} />
    </Suspense>
  );
}
