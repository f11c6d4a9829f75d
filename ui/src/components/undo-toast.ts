// The short notice after a deletion that can still be taken back: its text, an Undo button for
// six seconds, and a line of its own when taking it back fails. The notices sit in the page
// frame's toast area, which Alt+T focuses (the timer stops while it has the focus).
import { toast } from "sonner";

export const UNDO_MS = 6000;

export interface UndoToast {
  message: string;
  /** The deleted thing's own words (its description or item), shown under the message. */
  detail?: string;
  undoLabel: string;
  failedMessage: string;
  /** Takes the deletion back; a rejection shows `failedMessage`. */
  undo: () => Promise<void>;
}

export function showUndoToast(n: UndoToast): string | number {
  return toast(n.message, {
    description: n.detail,
    duration: UNDO_MS,
    action: {
      label: n.undoLabel,
      onClick: () => {
        n.undo().catch(() => toast.error(n.failedMessage));
      },
    },
  });
}
