// The landing page: hero with the voice demonstration, how it works, preview, features,
// download, questions and the closing call.
import type { ReactNode } from "react";
import { useTranslations } from "use-intl";
import { BarChart3, ChevronDown, Mic, RefreshCcw, Sparkles, TrendingDown } from "lucide-react";
import { buttonVariants } from "@/components/button";
import { useCurrentLocale } from "@/i18n/useLocale";
import { cn } from "@/lib/utils";
import { LandingVoiceDemo } from "./LandingVoiceDemo";
import { STORE_URL, installerUrl } from "./links";

const bold = (chunks: ReactNode) => <strong className="font-semibold text-foreground">{chunks}</strong>;

function SectionHeading({ eyebrow, title, subtitle }: { eyebrow?: string; title: ReactNode; subtitle?: string }) {
  return (
    <div className="mx-auto max-w-2xl text-center">
      {eyebrow && <p className="text-sm font-semibold uppercase tracking-wide text-emerald-600">{eyebrow}</p>}
      <h2 className="mt-2 text-3xl font-bold tracking-tight sm:text-4xl">{title}</h2>
      {subtitle && <p className="mt-4 text-muted-foreground">{subtitle}</p>}
    </div>
  );
}

function Hero() {
  const t = useTranslations("home");
  return (
    <section data-testid="hero" className="mx-auto grid max-w-6xl items-center gap-12 px-4 py-16 lg:grid-cols-2 lg:py-24">
      <div className="text-center lg:text-start">
        <span className="inline-flex items-center gap-2 rounded-full border bg-emerald-500/10 px-3 py-1 text-sm text-emerald-700 dark:text-emerald-400">
          <Sparkles className="size-4" />
          {t("badge")}
        </span>
        <h1 className="mt-6 text-4xl font-bold tracking-tight sm:text-5xl">
          {t("titleStart")} <span className="text-emerald-600">{t("titleAccent")}</span>
        </h1>
        <p className="mt-4 text-xl font-medium">{t("subtitle")}</p>
        <p className="mt-4 text-muted-foreground">{t.rich("description", { bold })}</p>
        <div className="mt-8 flex flex-wrap justify-center gap-3 lg:justify-start">
          <a href={STORE_URL} target="_blank" rel="noopener noreferrer" className={buttonVariants({ size: "lg" })}>
            {t("ctaDownload")}
          </a>
          <a href="#how-it-works" className={buttonVariants({ size: "lg", variant: "outline" })}>
            {t("ctaHowItWorks")}
          </a>
        </div>
      </div>
      <LandingVoiceDemo />
    </section>
  );
}

function HowItWorks() {
  const t = useTranslations("home");
  const steps = [
    ["01", t("step1Title"), t("step1Description")],
    ["02", t("step2Title"), t("step2Description")],
    ["03", t("step3Title"), t("step3Description")],
  ] as const;
  return (
    <section id="how-it-works" data-testid="how-it-works" className="scroll-mt-20 bg-muted/40 py-20">
      <div className="mx-auto max-w-6xl px-4">
        <SectionHeading eyebrow={t("howItWorksBadge")} title={t("howItWorksTitle")} subtitle={t("howItWorksSubtitle")} />
        <ol className="mt-12 grid gap-6 md:grid-cols-3">
          {steps.map(([number, title, description]) => (
            <li key={number} className="rounded-2xl border bg-card p-6">
              <span className="text-3xl font-bold text-emerald-600">{number}</span>
              <h3 className="mt-3 text-lg font-semibold">{title}</h3>
              <p className="mt-2 text-sm text-muted-foreground">{description}</p>
            </li>
          ))}
        </ol>
      </div>
    </section>
  );
}

function Preview() {
  const t = useTranslations("home");
  const locale = useCurrentLocale();
  const money = new Intl.NumberFormat(locale, { style: "currency", currency: "EUR" });
  const change = new Intl.NumberFormat(locale, { style: "percent", signDisplay: "always" }).format(-0.12);
  const expenses = [
    [t("previewExpense1"), t("previewTime1"), t("previewCatFood"), 25],
    [t("previewExpense2"), t("previewTime2"), t("previewCatTransport"), 38.5],
    [t("previewExpense3"), t("previewTime3"), t("previewCatFood"), 5.8],
  ] as const;
  return (
    <section data-testid="preview" className="mx-auto grid max-w-6xl items-center gap-12 px-4 py-20 lg:grid-cols-2">
      <div>
        <p className="text-sm font-semibold uppercase tracking-wide text-emerald-600">{t("featuresTitle")}</p>
        <h2 className="mt-2 text-3xl font-bold tracking-tight sm:text-4xl">
          {t("previewTitle")} <span className="text-emerald-600">{t("previewTitleAccent")}</span>
        </h2>
        <p className="mt-4 text-muted-foreground">{t("previewSubtitle")}</p>
        <ul className="mt-6 space-y-3">
          {(["previewBullet1", "previewBullet2", "previewBullet3", "previewBullet4"] as const).map((key) => (
            <li key={key} className="flex items-start gap-3">
              <span className="mt-1.5 size-2 shrink-0 rounded-full bg-emerald-500" />
              <span>{t(key)}</span>
            </li>
          ))}
        </ul>
      </div>
      <div className="rounded-3xl border bg-card p-6 shadow-sm" aria-hidden="true">
        <p className="text-sm text-muted-foreground">{t("previewSpending")}</p>
        <div className="mt-1 flex items-baseline gap-3">
          <span className="text-3xl font-bold tabular-nums">{money.format(1284.5)}</span>
          <span className="inline-flex items-center gap-1 text-sm font-medium text-emerald-600">
            <TrendingDown className="size-4" />
            {change}
          </span>
        </div>
        <ul className="mt-6 divide-y">
          {expenses.map(([name, time, category, amount]) => (
            <li key={name} className="flex items-center gap-3 py-3">
              <span className="flex size-9 items-center justify-center rounded-xl bg-emerald-500/10 text-emerald-600">
                <Mic className="size-4" />
              </span>
              <div className="min-w-0 flex-1">
                <p className="truncate text-sm font-medium">{name}</p>
                <p className="text-xs text-muted-foreground">
                  {category} · {time}
                </p>
              </div>
              <span className="text-sm font-semibold tabular-nums">{money.format(amount)}</span>
            </li>
          ))}
        </ul>
      </div>
    </section>
  );
}

function Features() {
  const t = useTranslations("home");
  const cards = [
    [Mic, t("feature1Title"), t("feature1Description")],
    [RefreshCcw, t("feature2Title"), t("feature2Description")],
    [BarChart3, t("feature3Title"), t("feature3Description")],
  ] as const;
  return (
    <section id="features" data-testid="features" className="scroll-mt-20 bg-muted/40 py-20">
      <div className="mx-auto max-w-6xl px-4">
        <SectionHeading title={t("featuresTitle")} subtitle={t("featuresSubtitle")} />
        <div className="mt-12 grid gap-6 md:grid-cols-3">
          {cards.map(([Icon, title, description]) => (
            <div key={title} className="rounded-2xl border bg-card p-6">
              <span className="flex size-11 items-center justify-center rounded-xl bg-emerald-500/10 text-emerald-600">
                <Icon className="size-5" />
              </span>
              <h3 className="mt-4 text-lg font-semibold">{title}</h3>
              <p className="mt-2 text-sm text-muted-foreground">{description}</p>
            </div>
          ))}
        </div>
      </div>
    </section>
  );
}

const tile = "flex flex-col items-center gap-3 rounded-2xl border bg-card p-6 text-center transition-colors";

function Download() {
  const t = useTranslations("home");
  return (
    <section data-testid="download" className="mx-auto max-w-6xl px-4 py-20">
      <SectionHeading eyebrow={t("downloadEyebrow")} title={t("downloadTitle")} subtitle={t("downloadSubtitle")} />
      <div className="mt-12 grid grid-cols-2 gap-4 md:grid-cols-4">
        <a href={installerUrl("Pennix_latest.dmg")} aria-label={t("downloadMac")} className={cn(tile, "hover:bg-accent")}>
          <img src="/icons/apple.svg" alt="" className="size-8 dark:invert" />
          <span className="font-medium">Mac</span>
        </a>
        <a href={installerUrl("Pennix_latest.exe")} aria-label={t("downloadWindows")} className={cn(tile, "hover:bg-accent")}>
          <img src="/icons/windows.svg" alt="" className="size-8 dark:invert" />
          <span className="font-medium">Windows</span>
        </a>
        <a href={STORE_URL} target="_blank" rel="noopener noreferrer" aria-label={t("downloadIos")} className={cn(tile, "hover:bg-accent")}>
          <img src="/icons/apple.svg" alt="" className="size-8 dark:invert" />
          <span className="font-medium">iPhone</span>
        </a>
        <div role="img" aria-label={t("downloadAndroid")} data-testid="download-android" className={cn(tile, "opacity-60")}>
          <img src="/icons/android.svg" alt="" className="size-8 dark:invert" />
          <span className="font-medium">Android</span>
        </div>
      </div>
      <p className="mt-6 text-center text-sm text-muted-foreground">{t("downloadNote")}</p>
    </section>
  );
}

function Questions() {
  const t = useTranslations("home");
  const entries = [
    [t("faq1Q"), t("faq1A")],
    [t("faq2Q"), t("faq2A")],
    [t("faq3Q"), t("faq3A")],
    [t("faq4Q"), t("faq4A")],
  ] as const;
  return (
    <section data-testid="faq" className="bg-muted/40 py-20">
      <div className="mx-auto max-w-3xl px-4">
        <SectionHeading title={t("faqTitle")} />
        <div className="mt-10 space-y-3">
          {entries.map(([q, a]) => (
            <details key={q} className="group rounded-2xl border bg-card px-5 py-4">
              <summary className="flex cursor-pointer list-none items-center justify-between gap-4 font-medium">
                {q}
                <ChevronDown className="size-4 shrink-0 transition-transform group-open:rotate-180" />
              </summary>
              <p className="mt-3 text-sm text-muted-foreground">{a}</p>
            </details>
          ))}
        </div>
      </div>
    </section>
  );
}

function ClosingCall() {
  const t = useTranslations("home");
  return (
    <section data-testid="cta" className="mx-auto max-w-4xl px-4 py-20 text-center">
      <h2 className="text-3xl font-bold tracking-tight sm:text-4xl">{t("ctaTitle")}</h2>
      <p className="mt-4 text-muted-foreground">{t("ctaSubtitle")}</p>
      <a href={STORE_URL} target="_blank" rel="noopener noreferrer" className={cn(buttonVariants({ size: "lg" }), "mt-8")}>
        {t("ctaButton")}
      </a>
      <p className="mt-4 text-xs text-muted-foreground">{t("ctaFootnote")}</p>
    </section>
  );
}

export function LandingPage() {
  return (
    <>
      <Hero />
      <HowItWorks />
      <Preview />
      <Features />
      <Download />
      <Questions />
      <ClosingCall />
    </>
  );
}
