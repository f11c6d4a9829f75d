// The public pages' content. The landing page shows its hero; the other pages their titles.
import { useTranslations } from "use-intl";
import { LocaleLink } from "@/i18n/LocaleLink";
import { buttonVariants } from "@/components/button";

export function LandingPage() {
  const t = useTranslations("home");
  return (
    <section className="mx-auto flex max-w-3xl flex-col items-center gap-6 px-4 py-20 text-center">
      <h1 className="text-4xl font-bold tracking-tight sm:text-5xl">
        {t("titleStart")} <span className="text-primary/70">{t("titleAccent")}</span>
      </h1>
      <p className="text-lg text-muted-foreground">{t("subtitle")}</p>
      <LocaleLink to="/sign-in" className={buttonVariants({ size: "lg" })}>
        {useTranslations("nav")("signIn")}
      </LocaleLink>
    </section>
  );
}

function TitledPage({ group }: { group: "support" | "privacy" | "terms" | "deleteAccount" }) {
  const t = useTranslations(group);
  return (
    <section className="mx-auto max-w-3xl px-4 py-16">
      <h1 className="text-3xl font-bold tracking-tight">{t("title")}</h1>
    </section>
  );
}

export const SupportPage = () => <TitledPage group="support" />;
export const PrivacyPage = () => <TitledPage group="privacy" />;
export const TermsPage = () => <TitledPage group="terms" />;
export const DeleteAccountPage = () => <TitledPage group="deleteAccount" />;
