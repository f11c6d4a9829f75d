import { PanelLeft } from "lucide-react";
import { Button } from "@/components/button";
import { cn } from "@/lib/utils";
import { useSidebar } from "./sidebarState";

export function SidebarToggle({ className }: { className?: string }) {
  const { toggle } = useSidebar();
  return (
    <Button variant="ghost" size="icon" className={cn("size-7", className)} onClick={toggle} data-sidebar="trigger">
      <PanelLeft className="rtl:-scale-x-100" />
      <span className="sr-only">Toggle Sidebar</span>
    </Button>
  );
}
