// A question asked before a change that cannot be taken back: what will happen, Cancel (which
// has the focus first, so Enter never destroys by accident) and the destructive button.
import type { ReactNode } from "react";
import { Button } from "./button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "./dialog";

export interface ConfirmDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  /** What confirming does; read out as the dialog's description. */
  children: ReactNode;
  cancelLabel: string;
  confirmLabel: string;
  runningLabel: string;
  running: boolean;
  /** The line shown when the last attempt failed; the dialog stays open. */
  error?: string | null;
  onConfirm: () => void;
  testId?: string;
}

export function ConfirmDialog(props: ConfirmDialogProps) {
  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent data-testid={props.testId} role="alertdialog">
        <DialogHeader>
          <DialogTitle className="break-words leading-snug" dir="auto">
            {props.title}
          </DialogTitle>
          <DialogDescription asChild>
            <div className="grid gap-2">{props.children}</div>
          </DialogDescription>
        </DialogHeader>
        {props.error && (
          <p className="text-sm text-destructive" role="alert">
            {props.error}
          </p>
        )}
        <DialogFooter>
          <Button variant="outline" onClick={() => props.onOpenChange(false)}>
            {props.cancelLabel}
          </Button>
          <Button variant="destructive" disabled={props.running} onClick={props.onConfirm}>
            {props.running ? props.runningLabel : props.confirmLabel}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
