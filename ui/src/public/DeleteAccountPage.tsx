// What deleting an account means and how to ask for it; the page itself deletes nothing.
import { useTranslations } from "use-intl";
import { SUPPORT_EMAIL } from "./links";

export function DeleteAccountPage() {
  const t = useTranslations("deleteAccount");
  return (
    <article data-testid="delete-account" className="mx-auto max-w-3xl space-y-8 px-4 py-16">
      <header>
        <h1 className="text-4xl font-bold tracking-tight">{t("title")}</h1>
        <p className="mt-4 text-muted-foreground">{t("intro")}</p>
      </header>
      <section>
        <h2 className="text-xl font-semibold">{t("inAppTitle")}</h2>
        <ol className="mt-2 list-decimal space-y-1 ps-6 text-muted-foreground">
          {(["step1", "step2", "step3", "step4"] as const).map((k) => (
            <li key={k}>{t(k)}</li>
          ))}
        </ol>
      </section>
      <section>
        <h2 className="text-xl font-semibold">{t("altTitle")}</h2>
        <p className="mt-2 text-muted-foreground">
          {t("altText")}{" "}
          <a href={`mailto:${SUPPORT_EMAIL}`} className="font-medium text-emerald-600 hover:underline">
            {SUPPORT_EMAIL}
          </a>
        </p>
      </section>
      <section>
        <h2 className="text-xl font-semibold">{t("effectTitle")}</h2>
        <ul className="mt-2 list-disc space-y-1 ps-6 text-muted-foreground">
          {(["effect1", "effect2", "effect3"] as const).map((k) => (
            <li key={k}>{t(k)}</li>
          ))}
        </ul>
      </section>
      <section>
        <h2 className="text-xl font-semibold">{t("retentionTitle")}</h2>
        <p className="mt-2 text-muted-foreground">{t("retentionText")}</p>
      </section>
    </article>
  );
}
