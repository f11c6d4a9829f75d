// The Home dialogs open from buttons that are not their triggers (the recorder's manual entry,
// a row's Edit or Delete), so the dialog primitive has nowhere to send the focus when they close.
// These handlers send it back to whatever had it when the dialog opened, so a keyboard user goes
// on from where they were.
import { useRef } from "react";

export function useReturnFocus() {
  const opener = useRef<HTMLElement | null>(null);
  return {
    onOpenAutoFocus: () => {
      const active = document.activeElement;
      opener.current = active instanceof HTMLElement && active !== document.body ? active : null;
    },
    onCloseAutoFocus: (e: Event) => {
      const target = opener.current;
      opener.current = null;
      // A button that went away with what it acted on (a deleted row) leaves the default.
      if (!target?.isConnected) return;
      e.preventDefault();
      target.focus();
    },
  };
}
