// Voice capture panel of the Home screen: record, have ai-process interpret, review,
// correct by voice, save. All state is in memory and is dropped with the panel.
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useLocale, useTranslations } from "use-intl";
import { AlertCircle, Check, CheckCircle2, Keyboard, Loader2, Mic, Pencil, RotateCcw, Send, Square } from "lucide-react";
import type { Category, Currency, ExchangeRate, Settings, Wallet } from "@/backend/types";
import { Button } from "@/components/button";
import { ActionTooltip } from "@/components/tooltip";
import { cn } from "@/lib/utils";
import { freshTimes, queryKeys } from "@/workspace/queryKeys";
import { fetchHearingCapabilities, interpretBackend, saveBackend } from "./backend";
import { VoiceCapture, type CaptureError } from "./capture";
import { offeredCurrencies, type VoiceDraftItem } from "./draft";
import { cannotHear, spokenLanguageBase } from "./hearing";
import { interpretRecording, type InterpretFailure } from "./interpret";
import { appendCorrectionTranscript, correctionChanges, mergeCorrectionItems, type FieldChanges } from "./merge";
import { BAR_COUNT, barHeight, HINT_INTERVAL_MS, HINT_KEYS, nextHint, timerText } from "./meter";
import { transcriptionChoice, type RecordingMode } from "./request";
import { ReviewItemCard, reviewFieldId } from "./ReviewItemCard";
import { opensTyping, TYPE_SHORTCUT, typedExample } from "./typing";
import { hasProblem, REVIEW_FIELDS, reviewProblems, saveVoiceItems } from "./save";

export interface VoiceExpenseRecorderProps {
  categories: Category[];
  wallets: Wallet[];
  settings: Settings | null | undefined;
  currencies: Currency[];
  exchangeRates: ExchangeRate[];
  onManualEntry?: () => void;
}

export type RecorderPhase = "ready" | "recording" | "processing" | "review" | "saving" | "saved";

type ErrorText = { key: CaptureError | "auth" | "processing" | "noExpense" | "network" | "timeout" | "invalid" | "saving"; heard?: string } | { text: string };

export function VoiceExpenseRecorder(props: VoiceExpenseRecorderProps) {
  const { categories, wallets, settings, currencies, onManualEntry } = props;
  const t = useTranslations("account.voiceExpense");
  const locale = useLocale();
  const queryClient = useQueryClient();

  const [phase, setPhase] = useState<RecorderPhase>("ready");
  const [mode, setMode] = useState<RecordingMode>("initial");
  const [elapsed, setElapsed] = useState(0);
  const [level, setLevel] = useState(0);
  const [transcript, setTranscript] = useState("");
  const [items, setItems] = useState<VoiceDraftItem[]>([]);
  const [error, setError] = useState<ErrorText | null>(null);
  const [savedCount, setSavedCount] = useState(0);
  const [hintIndex, setHintIndex] = useState(0);
  // The last correction's changes per item id, shown until the next correction or a save.
  const [changes, setChanges] = useState<Map<string, FieldChanges>>(() => new Map());
  // The typing field's text, here so a failure can hand it what was heard to mend.
  const [typed, setTyped] = useState("");

  const offered = useMemo(() => offeredCurrencies(settings, currencies ?? []), [settings, currencies]);

  // Said before a recording: speech in a language the backend cannot hear would come back as
  // nonsense in another language.
  const variantId = settings?.spoken_language_variant_id ?? null;
  const spoken = useQuery({
    queryKey: [...queryKeys.spokenLanguage, variantId, settings?.transcription_language ?? ""],
    queryFn: async () => {
      const variant = variantId ? await interpretBackend().readVariant(variantId) : null;
      return transcriptionChoice(settings, variant).language;
    },
    staleTime: freshTimes.spokenLanguage,
    enabled: settings !== undefined,
  });
  const hearing = useQuery({
    queryKey: queryKeys.hearingCapabilities,
    queryFn: fetchHearingCapabilities,
    staleTime: freshTimes.hearingCapabilities,
    retry: false,
  });
  const unheardLanguage = cannotHear(spoken.data, hearing.data) ? spokenLanguageBase(spoken.data) : null;

  // The capture's and the network's events arrive after the render that started them;
  // they read the latest values through these.
  const latest = useRef({ props, items, transcript, mode, locale, offered, correctionLabel: "" });
  latest.current = { props, items, transcript, mode, locale, offered, correctionLabel: t("correctionLabel") };
  const mounted = useRef(false);
  const capture = useRef<VoiceCapture | null>(null);
  const starting = useRef(false);

  const interpret = useCallback(async (recording: Blob | string) => {
    const { mode: recMode, props: p, items: before, transcript: shown, locale: loc, offered: off } = latest.current;
    setPhase("processing");
    setError(null);
    const outcome = await interpretRecording(interpretBackend(), {
      recording,
      mode: recMode,
      categories: p.categories ?? [],
      wallets: p.wallets ?? [],
      settings: p.settings,
      offered: off,
      locale: loc,
      transcript: shown,
      items: before,
    });
    if (!mounted.current) return;
    if (!outcome.ok) {
      setError(outcome.failure as InterpretFailure);
      setPhase(recMode === "correction" ? "review" : "ready");
      return;
    }
    if (recMode === "correction") {
      const now = latest.current;
      const merged = mergeCorrectionItems(now.items, outcome.items);
      setItems(merged);
      setChanges(correctionChanges(now.items, merged));
      setTranscript(appendCorrectionTranscript(now.transcript, now.correctionLabel, outcome.transcript));
    } else {
      setItems(outcome.items);
      setChanges(new Map());
      setTranscript(outcome.transcript);
    }
    setPhase("review");
  }, []);

  useEffect(() => {
    mounted.current = true;
    const c = new VoiceCapture({
      onLevel: (l) => {
        if (mounted.current) setLevel(l);
      },
      onElapsed: (s) => {
        if (mounted.current) setElapsed(s);
      },
      onRecorded: (recording) => {
        if (mounted.current) void interpret(recording);
      },
    });
    capture.current = c;
    return () => {
      mounted.current = false;
      capture.current = null;
      c.dispose();
    };
  }, [interpret]);

  // Example sentences rotate only while the panel waits for a recording.
  useEffect(() => {
    if (phase !== "ready") return;
    const id = setInterval(() => setHintIndex((i) => nextHint(i)), HINT_INTERVAL_MS);
    return () => clearInterval(id);
  }, [phase]);

  const startRecording = async (requested: RecordingMode) => {
    const c = capture.current;
    if (!c || starting.current) return;
    starting.current = true;
    setError(null);
    try {
      const failed = await c.start();
      if (!mounted.current) return;
      if (failed) {
        setError({ key: failed });
        return;
      }
      latest.current.mode = requested;
      setMode(requested);
      setElapsed(0);
      setPhase("recording");
    } finally {
      starting.current = false;
    }
  };

  // The recording view comes into sight when it opens: a correction starts from under the
  // review's cards, where it would otherwise sit below the window's edge.
  const recordingView = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (phase === "recording") recordingView.current?.scrollIntoView?.({ block: "nearest", behavior: "smooth" });
  }, [phase]);

  // A typed sentence goes the way of a recording: the same processing, the same review.
  const typeField = useRef<HTMLInputElement>(null);
  const sendTyped = (text: string, requested: RecordingMode) => {
    if (!text.trim() || starting.current) return;
    latest.current.mode = requested;
    setMode(requested);
    void interpret(text);
  };

  // The shortcut reaches the field from anywhere on the screen while the panel waits or reviews.
  useEffect(() => {
    if (phase !== "ready" && phase !== "review") return;
    const onKey = (e: KeyboardEvent) => {
      if (!opensTyping(e, e.target)) return;
      e.preventDefault();
      typeField.current?.focus();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [phase]);

  const cancelRecording = () => {
    capture.current?.cancel();
    setPhase(latest.current.mode === "correction" ? "review" : "ready");
  };

  const save = async () => {
    const list = latest.current.items;
    if (list.length === 0) return;
    // Nothing the database would refuse is sent: the banner says so, each refused field says
    // why under it, and the first of them takes the focus. Every card stays as it was.
    for (const item of list) {
      const problems = reviewProblems(item);
      if (!hasProblem(problems)) continue;
      setError({ key: "invalid" });
      const field = REVIEW_FIELDS.find((f) => problems[f] !== null)!;
      document.getElementById(reviewFieldId(item.id, field))?.focus();
      return;
    }
    setPhase("saving");
    setError(null);
    const outcome = await saveVoiceItems(saveBackend(queryClient), list, latest.current.transcript, latest.current.props.exchangeRates ?? []);
    if (!mounted.current) return;
    if (!outcome.ok) {
      setError({ key: outcome.error });
      setPhase("review");
      return;
    }
    setSavedCount(outcome.count);
    setChanges(new Map());
    setPhase("saved");
  };

  const reset = () => {
    capture.current?.cancel();
    latest.current.mode = "initial";
    setPhase("ready");
    setMode("initial");
    setElapsed(0);
    setTranscript("");
    setItems([]);
    setError(null);
    setSavedCount(0);
    setChanges(new Map());
  };

  const updateItem = (id: string, patch: Partial<VoiceDraftItem>) =>
    setItems((list) => list.map((i) => (i.id === id ? { ...i, ...patch } : i)));
  const removeItem = (id: string) => setItems((list) => list.filter((i) => i.id !== id));

  const errorText = error ? ("text" in error ? error.text : t(`errors.${error.key}`)) : null;
  const heard = error && "key" in error ? error.heard : undefined;
  // What was heard goes into the typing field, to be mended and sent as a typed sentence.
  const mendHeard = () => {
    if (!heard) return;
    setTyped(heard);
    setError(null);
    requestAnimationFrame(() => {
      const field = typeField.current;
      if (!field) return;
      field.focus();
      field.setSelectionRange(field.value.length, field.value.length);
    });
  };

  return (
    <section data-testid="voice-recorder" data-phase={phase} className="flex flex-col gap-4 rounded-xl border bg-card p-4 text-card-foreground shadow-sm sm:p-6">
      {errorText !== null && (
        <div role="alert" data-testid="voice-error" className="flex items-start gap-2 rounded-lg border border-destructive/40 bg-destructive/10 px-3 py-2 text-sm text-destructive">
          <AlertCircle className="mt-0.5 size-4 shrink-0" aria-hidden />
          <span>{errorText}</span>
        </div>
      )}
      {heard && (
        <div data-testid="voice-heard" className="flex flex-col gap-2 rounded-lg bg-muted/60 p-3 sm:flex-row sm:items-center sm:justify-between">
          <p dir="auto" className="min-w-0 text-sm break-words">
            {t("heard", { transcript: heard })}
          </p>
          <Button variant="outline" size="sm" className="shrink-0 self-start sm:self-auto" onClick={mendHeard}>
            <Keyboard aria-hidden />
            {t("correctByTyping")}
          </Button>
        </div>
      )}
      {phase === "ready" && unheardLanguage && <UnheardLanguageNotice language={unheardLanguage} />}
      {phase === "ready" && (
        <ReadyView hintKey={HINT_KEYS[hintIndex]} onStart={() => void startRecording("initial")} onManualEntry={onManualEntry} />
      )}
      {phase === "ready" && (
        <TypedSentence
          inputRef={typeField}
          text={typed}
          setText={setTyped}
          label={t("typeLabel")}
          placeholder={typedExample(spokenLanguageBase(spoken.data), locale)}
          onSend={(text) => sendTyped(text, "initial")}
        />
      )}
      {phase === "recording" && (
        <div ref={recordingView} className="flex flex-col items-center gap-4 py-2">
          <LevelMeter level={level} />
          <div data-testid="voice-timer" className="font-mono text-sm tabular-nums">
            {timerText(elapsed)}
          </div>
          <p className="text-sm text-muted-foreground">{mode === "correction" ? t("correcting") : t("listening")}</p>
          <div className="flex gap-2">
            <Button variant="secondary" onClick={cancelRecording}>
              {t("cancel")}
            </Button>
            <Button onClick={() => capture.current?.requestStop()}>
              <Square aria-hidden />
              {t("stop")}
            </Button>
          </div>
        </div>
      )}
      {phase === "processing" && (
        <Progress title={t("processing")} description={t("processingDescription")} />
      )}
      {phase === "review" && (
        <div className="flex flex-col gap-4">
          <div className="rounded-lg bg-muted/60 p-3">
            <div className="text-xs font-medium tracking-wider text-muted-foreground uppercase">{t("transcript")}</div>
            <p data-testid="voice-transcript" className="mt-1 text-sm whitespace-pre-wrap">
              {transcript}
            </p>
          </div>
          {items.map((item, k) => (
            <ReviewItemCard
              key={item.id}
              item={item}
              position={k + 1}
              canRemove={items.length > 1}
              offered={offered}
              categories={categories ?? []}
              wallets={wallets ?? []}
              problems={reviewProblems(item)}
              changes={changes.get(item.id)}
              onChange={(patch) => updateItem(item.id, patch)}
              onRemove={() => removeItem(item.id)}
            />
          ))}
          <TypedSentence
            inputRef={typeField}
            text={typed}
            setText={setTyped}
            label={t("typeCorrectionLabel")}
            placeholder={t("typeCorrectionPlaceholder")}
            onSend={(text) => sendTyped(text, "correction")}
          />
          <div className="flex flex-col gap-2 sm:flex-row sm:items-center sm:justify-between">
            <Button variant="secondary" onClick={() => void startRecording("correction")}>
              <RotateCcw aria-hidden />
              {t("correct")}
            </Button>
            <Button disabled={items.length === 0} onClick={() => void save()}>
              <Check aria-hidden />
              {t("confirm", { count: items.length })}
            </Button>
          </div>
        </div>
      )}
      {phase === "saving" && <Progress title={t("saving")} description={t("savingDescription")} />}
      {phase === "saved" && (
        <div className="flex flex-col items-center gap-2 py-4 text-center">
          <CheckCircle2 className="size-12 text-primary" aria-hidden />
          <div className="text-lg font-semibold">{t("savedTitle")}</div>
          <p className="text-sm text-muted-foreground">{t("savedDescription", { count: savedCount })}</p>
          <Button className="mt-2" onClick={reset}>
            {t("done")}
          </Button>
        </div>
      )}
    </section>
  );
}

function TypedSentence({
  inputRef,
  text,
  setText,
  label,
  placeholder,
  onSend,
}: {
  inputRef: React.RefObject<HTMLInputElement | null>;
  text: string;
  setText: (text: string) => void;
  label: string;
  placeholder: string;
  onSend: (text: string) => void;
}) {
  const t = useTranslations("account.voiceExpense");
  const id = useId();
  return (
    <form
      data-testid="voice-type"
      className="flex flex-col gap-1.5"
      onSubmit={(e) => {
        e.preventDefault();
        if (!text.trim()) return;
        onSend(text.trim());
        setText("");
      }}
    >
      <label htmlFor={id} className="text-sm font-medium">
        {label}
      </label>
      <div className="flex items-center gap-2">
        <input
          id={id}
          ref={inputRef}
          value={text}
          dir="auto"
          maxLength={10000}
          autoComplete="off"
          aria-keyshortcuts={TYPE_SHORTCUT}
          placeholder={placeholder}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== "Escape") return;
            // As the panel's Cancel: what was typed is dropped and the field let go.
            e.preventDefault();
            setText("");
            e.currentTarget.blur();
          }}
          className="h-9 min-w-0 flex-1 rounded-md border border-input bg-background px-3 text-sm shadow-xs outline-none placeholder:text-muted-foreground focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50"
        />
        <Button type="submit" size="icon" aria-label={t("typeSend")} title={t("typeSend")} disabled={!text.trim()}>
          <Send aria-hidden />
        </Button>
      </div>
    </form>
  );
}

function UnheardLanguageNotice({ language }: { language: string }) {
  const t = useTranslations("account.voiceExpense");
  const locale = useLocale();
  let name = language;
  try {
    name = new Intl.DisplayNames([locale], { type: "language" }).of(language) ?? language;
  } catch {
    // an unknown code stays as it is
  }
  return (
    <div role="status" data-testid="voice-unheard-language" className="flex items-start gap-2 rounded-lg border border-amber-500/40 bg-amber-500/10 px-3 py-2 text-sm">
      <AlertCircle className="mt-0.5 size-4 shrink-0 text-amber-600" aria-hidden />
      <span>{t("unheardLanguage", { language: name })}</span>
    </div>
  );
}

function ReadyView({ hintKey, onStart, onManualEntry }: { hintKey: (typeof HINT_KEYS)[number]; onStart: () => void; onManualEntry?: () => void }) {
  const t = useTranslations("account.voiceExpense");
  const hint = useRef<HTMLParagraphElement>(null);
  const shown = useRef(hintKey);
  useLayoutEffect(() => {
    if (shown.current === hintKey) return;
    shown.current = hintKey;
    hint.current?.animate?.(
      [
        { transform: "translateX(18px)", opacity: 0 },
        { transform: "translateX(0)", opacity: 1 },
      ],
      { duration: 420, easing: "ease-out" },
    );
  }, [hintKey]);
  return (
    <div className="flex flex-col items-center gap-3 py-2 text-center">
      <div className="flex items-center gap-4">
        {onManualEntry && (
          <ActionTooltip label={t("manualEntry")}>
            <Button variant="outline" size="icon" className="rounded-full" aria-label={t("manualEntry")} onClick={onManualEntry}>
              <Pencil aria-hidden />
            </Button>
          </ActionTooltip>
        )}
        <Button className="size-20 rounded-full [&_svg:not([class*='size-'])]:size-8" aria-label={t("start")} onClick={onStart}>
          <Mic aria-hidden />
        </Button>
      </div>
      <div className="text-sm font-medium">{t("start")}</div>
      {/* Every hint is laid out, unseen, in the same grid cell as the shown one, so the panel
          keeps the height of the longest hint and nothing below it moves when the hint turns.
          The unseen copies are drawn from an attribute, so they add no text to the page. */}
      <div data-testid="voice-hint-area" className="grid max-w-md text-sm text-muted-foreground">
        {HINT_KEYS.map((key) => (
          <span key={key} aria-hidden data-text={t(key)} className="invisible col-start-1 row-start-1 before:content-[attr(data-text)]" />
        ))}
        <p ref={hint} data-testid="voice-hint" className="col-start-1 row-start-1">
          {t(hintKey)}
        </p>
      </div>
    </div>
  );
}

function LevelMeter({ level }: { level: number }) {
  return (
    <div data-testid="voice-level" className="flex h-20 items-center gap-1" aria-hidden>
      {Array.from({ length: BAR_COUNT }, (_, i) => (
        <div key={i} className={cn("w-1.5 rounded-full bg-primary transition-[height] duration-100")} style={{ height: `${barHeight(i, level)}px` }} />
      ))}
    </div>
  );
}

function Progress({ title, description }: { title: string; description: string }) {
  return (
    <div className="flex flex-col items-center gap-2 py-6 text-center">
      <Loader2 className="size-8 animate-spin text-muted-foreground" aria-hidden />
      <div className="font-medium">{title}</div>
      <p className="text-sm text-muted-foreground">{description}</p>
    </div>
  );
}

export default VoiceExpenseRecorder;
