// Sidebar state: expanded or collapsed to icons on wide windows, an open or closed sheet on
// narrow ones (< 768 px). Not remembered across starts.
import { createContext, useCallback, useContext, useEffect, useState, type ReactNode } from "react";

export const NARROW_QUERY = "(max-width: 767px)";

export function useIsNarrow(): boolean {
  const [narrow, setNarrow] = useState(() => typeof window.matchMedia === "function" && window.matchMedia(NARROW_QUERY).matches);
  useEffect(() => {
    if (typeof window.matchMedia !== "function") return;
    const mql = window.matchMedia(NARROW_QUERY);
    const onChange = () => setNarrow(mql.matches);
    mql.addEventListener("change", onChange);
    onChange();
    return () => mql.removeEventListener("change", onChange);
  }, []);
  return narrow;
}

interface SidebarContextValue {
  narrow: boolean;
  expanded: boolean;
  sheetOpen: boolean;
  setSheetOpen(open: boolean): void;
  toggle(): void;
}

const SidebarContext = createContext<SidebarContextValue | null>(null);

export function SidebarProvider({ children }: { children: ReactNode }) {
  const narrow = useIsNarrow();
  const [expanded, setExpanded] = useState(true);
  const [sheetOpen, setSheetOpen] = useState(false);

  const toggle = useCallback(() => {
    if (narrow) setSheetOpen((open) => !open);
    else setExpanded((e) => !e);
  }, [narrow]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === "b") {
        event.preventDefault();
        toggle();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [toggle]);

  return (
    <SidebarContext.Provider value={{ narrow, expanded, sheetOpen, setSheetOpen, toggle }}>{children}</SidebarContext.Provider>
  );
}

export function useSidebar(): SidebarContextValue {
  const value = useContext(SidebarContext);
  if (!value) throw new Error("useSidebar outside SidebarProvider");
  return value;
}
