// The title row at the top of every account screen. On narrow windows it carries the sidebar
// toggle, since the sidebar is then a sheet.
import type { ReactNode } from "react";
import { Separator } from "@/components/separator";
import { cn } from "@/lib/utils";
import { SidebarToggle } from "./SidebarToggle";
import { useSidebar } from "./sidebarState";

export function PageHeader({ children, className }: { children?: ReactNode; className?: string }) {
  const { narrow } = useSidebar();
  return (
    <header className={cn("mb-6 flex items-center gap-2", className)} data-testid="page-header">
      {narrow && (
        <>
          <SidebarToggle className="-ms-1" />
          <Separator orientation="vertical" className="me-2 h-4" />
        </>
      )}
      <div className="flex min-w-0 flex-1 items-center gap-2">{children}</div>
    </header>
  );
}

/** The common case: a screen title as the header's content. */
export function PageTitle({ children }: { children: ReactNode }) {
  return <h1 className="truncate text-2xl font-semibold tracking-tight">{children}</h1>;
}
