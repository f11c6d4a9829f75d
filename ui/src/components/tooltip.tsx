import { useRef, useState, type ComponentProps, type ReactNode } from "react";
import * as TooltipPrimitive from "@radix-ui/react-tooltip";
import { cn } from "@/lib/utils";

export function TooltipProvider({ delayDuration = 0, ...props }: ComponentProps<typeof TooltipPrimitive.Provider>) {
  return <TooltipPrimitive.Provider delayDuration={delayDuration} {...props} />;
}
export const Tooltip = TooltipPrimitive.Root;
export const TooltipTrigger = TooltipPrimitive.Trigger;

export function TooltipContent({ className, sideOffset = 4, children, ...props }: ComponentProps<typeof TooltipPrimitive.Content>) {
  return (
    <TooltipPrimitive.Portal>
      <TooltipPrimitive.Content
        sideOffset={sideOffset}
        className={cn("z-50 w-fit rounded-md bg-foreground px-3 py-1.5 text-xs text-balance text-background", className)}
        {...props}
      >
        {children}
        <TooltipPrimitive.Arrow className="z-50 size-2.5 translate-y-[calc(-50%_-_2px)] rotate-45 rounded-[2px] bg-foreground fill-foreground" />
      </TooltipPrimitive.Content>
    </TooltipPrimitive.Portal>
  );
}

/** Whether a dialog (or sheet) is open over the page. */
function dialogOpen(): boolean {
  return document.querySelector('[role="dialog"][data-state="open"], [role="alertdialog"][data-state="open"]') !== null;
}

/**
 * A tooltip for a button that opens something over the page (a dialog, a sheet). Pressing the
 * button closes the tooltip, and it stays closed while what it opened is shown and when the
 * focus comes back to the button as that closes; it shows again once the user has moved the
 * pointer off the button or the focus away from it.
 */
export function ActionTooltip({
  label,
  side = "top",
  children,
}: {
  label: string;
  side?: ComponentProps<typeof TooltipPrimitive.Content>["side"];
  children: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  // Pressed, and not yet left by the user since.
  const pressed = useRef(false);
  // The focus came back to the button after the press (it went to what the button opened).
  const refocused = useRef(false);
  const release = () => {
    pressed.current = false;
    refocused.current = false;
  };
  return (
    <TooltipPrimitive.Provider delayDuration={0}>
      <Tooltip open={open} onOpenChange={(next) => setOpen(next && !pressed.current)}>
        <TooltipTrigger
          asChild
          onClick={() => {
            pressed.current = true;
            refocused.current = false;
            setOpen(false);
          }}
          onFocus={() => {
            if (pressed.current && !dialogOpen()) refocused.current = true;
          }}
          onBlur={() => {
            if (pressed.current && refocused.current) release();
          }}
          onPointerLeave={() => {
            // A dialog appearing under a resting pointer also "leaves" the button.
            if (pressed.current && !dialogOpen()) release();
          }}>
          {children}
        </TooltipTrigger>
        <TooltipContent side={side} data-slot="tooltip-content">
          {label}
        </TooltipContent>
      </Tooltip>
    </TooltipPrimitive.Provider>
  );
}
