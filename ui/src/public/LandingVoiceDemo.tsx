// The landing page's voice demonstration: a spoken sentence typed out, then the expense it becomes.
import { useCallback, useEffect, useRef, useState, type PointerEvent } from "react";
import { useTranslations } from "use-intl";
import {
  ArrowDown,
  Car,
  CheckCircle2,
  ChevronLeft,
  ChevronRight,
  Clapperboard,
  Coffee,
  Croissant,
  Fuel,
  Mic,
  ShoppingBag,
  ShoppingCart,
  TrainFront,
  UtensilsCrossed,
  type LucideIcon,
} from "lucide-react";
import { useCurrentLocale } from "@/i18n/useLocale";
import { cn } from "@/lib/utils";
import {
  ADVANCE_MS,
  BAR_HEIGHTS,
  BAR_PERIOD_REDUCED_S,
  BAR_PERIOD_S,
  BAR_STAGGER_MS,
  TYPING_DELAY_MS,
  TYPING_STEP_MS,
  demoSetFor,
  step,
  swipeStep,
  type DemoIcon,
} from "./demoExamples";

const icons: Record<DemoIcon, LucideIcon> = {
  restaurant: UtensilsCrossed,
  fuel: Fuel,
  groceries: ShoppingCart,
  cinema: Clapperboard,
  shoes: ShoppingBag,
  coffee: Coffee,
  train: TrainFront,
  taxi: Car,
  breakfast: Croissant,
};

function useReducedMotion(): boolean {
  const query = "(prefers-reduced-motion: reduce)";
  const [reduced, setReduced] = useState(() => typeof matchMedia === "function" && matchMedia(query).matches);
  useEffect(() => {
    if (typeof matchMedia !== "function") return;
    const list = matchMedia(query);
    const onChange = () => setReduced(list.matches);
    list.addEventListener("change", onChange);
    return () => list.removeEventListener("change", onChange);
  }, []);
  return reduced;
}

export function LandingVoiceDemo() {
  const t = useTranslations("home");
  const locale = useCurrentLocale();
  const set = demoSetFor(locale);
  const count = set.examples.length;
  const [index, setIndex] = useState(0);
  const [run, setRun] = useState(0);
  const [typed, setTyped] = useState("");
  const [done, setDone] = useState(false);
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  // Counts each start of the auto-advance timer, so the progress fill restarts with it.
  const [cycle, setCycle] = useState(0);
  const reduced = useReducedMotion();
  const paused = hovered || focused;
  const example = set.examples[Math.min(index, count - 1)];
  const swipeStart = useRef<number | null>(null);

  // A new set starts at its first example.
  useEffect(() => {
    setIndex(0);
    setRun((r) => r + 1);
  }, [set]);

  // Typing: after a short delay, one character at a time.
  useEffect(() => {
    const sentence = example.sentence;
    setTyped("");
    setDone(false);
    let shown = 0;
    let interval: ReturnType<typeof setInterval> | undefined;
    const start = setTimeout(() => {
      interval = setInterval(() => {
        shown += 1;
        setTyped(sentence.slice(0, shown));
        if (shown >= sentence.length) {
          clearInterval(interval);
          setDone(true);
        }
      }, TYPING_STEP_MS);
    }, TYPING_DELAY_MS);
    return () => {
      clearTimeout(start);
      if (interval) clearInterval(interval);
    };
  }, [example, run]);

  const move = useCallback(
    (delta: number) => {
      setIndex((i) => step(i, delta, count));
      setRun((r) => r + 1);
    },
    [count],
  );

  // Auto-advance, restarted with every example, every restart and every end of a pause.
  const autoAdvance = !paused && !reduced;
  useEffect(() => {
    if (!autoAdvance) return;
    setCycle((c) => c + 1);
    const timer = setTimeout(() => move(1), ADVANCE_MS);
    return () => clearTimeout(timer);
  }, [autoAdvance, index, run, move]);

  const onPointerDown = (e: PointerEvent) => {
    swipeStart.current = e.clientX;
  };
  const onPointerUp = (e: PointerEvent) => {
    if (swipeStart.current === null) return;
    const delta = swipeStep(swipeStart.current, e.clientX);
    swipeStart.current = null;
    if (delta !== 0) move(delta);
  };

  const Icon = icons[example.icon];
  return (
    <div
      data-testid="voice-demo"
      data-index={index}
      data-paused={paused}
      className="mx-auto w-full max-w-md touch-pan-y select-none"
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={() => {
        setHovered(false);
        swipeStart.current = null;
      }}
      onFocus={() => setFocused(true)}
      onBlur={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setFocused(false);
      }}
      onPointerDown={onPointerDown}
      onPointerUp={onPointerUp}
    >
      <div className="rounded-3xl border bg-card p-5 text-start shadow-sm">
        <div className="flex items-center gap-3">
          <span className="flex size-11 shrink-0 items-center justify-center rounded-full bg-emerald-500 text-white">
            <Mic className="size-5" />
          </span>
          <div className="min-w-0 flex-1">
            <p className="text-sm font-semibold">{t("step2Title")}</p>
            <p className="text-xs text-muted-foreground">{t("howItWorksBadge")}</p>
          </div>
          <div className="flex flex-col items-end gap-1 text-xs">
            <span data-testid="demo-set-label" className="whitespace-nowrap">{set.label}</span>
            <span className="font-semibold text-red-500" aria-hidden="true">● REC</span>
          </div>
        </div>

        <div className="mt-4 flex h-16 items-center justify-center gap-1" aria-hidden="true" data-testid="demo-bars">
          {BAR_HEIGHTS.map((h, i) => (
            <span
              key={i}
              className="w-1.5 origin-center rounded-full bg-emerald-500/80"
              style={{
                height: `${h}px`,
                animation: `${reduced ? "pennix-bar-reduced" : "pennix-bar"} ${reduced ? BAR_PERIOD_REDUCED_S : BAR_PERIOD_S}s ease-in-out ${i * BAR_STAGGER_MS}ms infinite alternate`,
              }}
            />
          ))}
        </div>

        <p className="mt-4 min-h-[4.5rem] text-base leading-relaxed" dir="auto" data-testid="demo-sentence">
          <span aria-hidden="true">
            “{typed}
            {done ? "”" : <span className="animate-pulse text-emerald-600">|</span>}
          </span>
          <span className="sr-only">{example.sentence}</span>
        </p>
      </div>

      <div className="my-2 flex justify-center text-muted-foreground" aria-hidden="true">
        <ArrowDown className="size-5" />
      </div>

      <div
        data-testid="demo-result"
        data-ready={done}
        className={cn(
          "rounded-2xl border bg-card p-4 text-start shadow-sm transition-[opacity,transform] duration-[440ms] ease-out",
          done ? "translate-y-0 opacity-100" : "pointer-events-none translate-y-2 opacity-20",
        )}
      >
        <div className="flex items-center gap-3">
          <span className="flex size-10 shrink-0 items-center justify-center rounded-xl bg-emerald-500/10 text-emerald-600">
            <Icon className="size-5" />
          </span>
          <div className="min-w-0 flex-1">
            <p className="truncate font-medium" dir="auto" data-testid="demo-item">{example.item}</p>
            <p className="text-xs text-muted-foreground" dir="auto">
              {example.category} · {example.day}
            </p>
          </div>
          <span className="font-semibold tabular-nums" dir="auto" data-testid="demo-amount">{example.amount}</span>
        </div>
        <p className="mt-3 flex items-center gap-1.5 text-xs text-emerald-600">
          <CheckCircle2 className="size-4" />
          {t("step3Title")}
        </p>
      </div>

      <div className="mt-4 flex items-center justify-center gap-3">
        <button
          type="button"
          aria-label={t("demoPrevious")}
          className="rounded-full border p-1.5 hover:bg-accent"
          onClick={() => move(-1)}
        >
          <ChevronLeft className="size-4 rtl:rotate-180" />
        </button>
        <div className="flex items-center gap-1.5" data-testid="demo-dots">
          {set.examples.map((_, i) => (
            <span
              key={i}
              data-current={i === index}
              className={cn(
                "relative h-1.5 overflow-hidden rounded-full bg-muted-foreground/25 transition-[width]",
                i === index ? "w-8" : "w-1.5",
              )}
            >
              {i === index && autoAdvance && (
                <span
                  key={cycle}
                  data-testid="demo-progress"
                  className="absolute inset-y-0 start-0 rounded-full bg-emerald-500"
                  style={{ animation: `pennix-fill ${ADVANCE_MS}ms linear forwards` }}
                />
              )}
            </span>
          ))}
        </div>
        <button
          type="button"
          aria-label={t("demoNext")}
          className="rounded-full border p-1.5 hover:bg-accent"
          onClick={() => move(1)}
        >
          <ChevronRight className="size-4 rtl:rotate-180" />
        </button>
      </div>
    </div>
  );
}
