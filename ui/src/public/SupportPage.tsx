// The support page: contact address, the contact form, common questions and response time.
import { useState, type FormEvent } from "react";
import { useTranslations } from "use-intl";
import { CheckCircle2, Mail } from "lucide-react";
import { Button } from "@/components/button";
import { Input } from "@/components/input";
import { Label } from "@/components/label";
import { SUPPORT_EMAIL, SUPPORT_PATH } from "./links";

type FormState = "idle" | "sending" | "sent" | "failed";

/** Posts a support message to the page's own origin; true when it was accepted. */
export async function sendSupportMessage(message: { name: string; email: string; message: string }): Promise<boolean> {
  try {
    const res = await fetch(new URL(SUPPORT_PATH, window.location.origin), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(message),
    });
    return res.ok;
  } catch {
    return false;
  }
}

function ContactForm() {
  const t = useTranslations("support");
  const [state, setState] = useState<FormState>("idle");
  const [name, setName] = useState("");
  const [email, setEmail] = useState("");
  const [message, setMessage] = useState("");

  const onSubmit = async (e: FormEvent) => {
    e.preventDefault();
    if (state === "sending") return;
    setState("sending");
    setState((await sendSupportMessage({ name, email, message })) ? "sent" : "failed");
  };

  if (state === "sent") {
    return (
      <div data-testid="support-success" className="flex flex-col items-center gap-3 rounded-2xl border bg-card p-8 text-center">
        <CheckCircle2 className="size-10 text-emerald-600" />
        <h3 className="text-lg font-semibold">{t("successTitle")}</h3>
        <p className="text-sm text-muted-foreground">{t("successText")}</p>
      </div>
    );
  }
  return (
    <form data-testid="support-form" onSubmit={onSubmit} className="space-y-4 rounded-2xl border bg-card p-6">
      <div className="space-y-2">
        <Label htmlFor="support-name">{t("formName")}</Label>
        <Input id="support-name" name="name" required value={name} placeholder={t("formNamePlaceholder")} onChange={(e) => setName(e.target.value)} />
      </div>
      <div className="space-y-2">
        <Label htmlFor="support-email">{t("formEmail")}</Label>
        <Input id="support-email" name="email" type="email" required value={email} placeholder={t("formEmailPlaceholder")} onChange={(e) => setEmail(e.target.value)} />
      </div>
      <div className="space-y-2">
        <Label htmlFor="support-message">{t("formMessage")}</Label>
        <textarea
          id="support-message"
          name="message"
          required
          rows={5}
          value={message}
          placeholder={t("formMessagePlaceholder")}
          onChange={(e) => setMessage(e.target.value)}
          className="w-full rounded-md border border-input bg-transparent px-3 py-2 text-base shadow-xs outline-none placeholder:text-muted-foreground focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 md:text-sm dark:bg-input/30"
        />
      </div>
      {state === "failed" && (
        <p role="alert" data-testid="support-error" className="text-sm text-destructive">
          {t("errorText")}
        </p>
      )}
      <Button type="submit" disabled={state === "sending"} className="w-full">
        {state === "sending" ? t("formSending") : t("formSubmit")}
      </Button>
    </form>
  );
}

export function SupportPage() {
  const t = useTranslations("support");
  const faq = [
    [t("faq1Question"), t("faq1Answer")],
    [t("faq3Question"), t("faq3Answer")],
    [t("faq4Question"), t("faq4Answer")],
  ] as const;
  return (
    <div className="mx-auto max-w-3xl space-y-12 px-4 py-16">
      <header className="text-center">
        <h1 className="text-4xl font-bold tracking-tight">{t("title")}</h1>
        <p className="mt-4 text-muted-foreground">{t("subtitle")}</p>
      </header>
      <section data-testid="support-contact" className="space-y-4">
        <h2 className="text-2xl font-semibold">{t("contactTitle")}</h2>
        <p className="text-muted-foreground">
          {t("contactText")}{" "}
          <a href={`mailto:${SUPPORT_EMAIL}`} className="inline-flex items-center gap-1 font-medium text-emerald-600 hover:underline">
            <Mail className="size-4" />
            {SUPPORT_EMAIL}
          </a>
        </p>
        <ContactForm />
      </section>
      <section data-testid="support-faq" className="space-y-4">
        <h2 className="text-2xl font-semibold">{t("faqTitle")}</h2>
        {faq.map(([q, a]) => (
          <div key={q}>
            <h3 className="font-medium">{q}</h3>
            <p className="mt-1 text-sm text-muted-foreground">{a}</p>
          </div>
        ))}
      </section>
      <section data-testid="support-delete" className="space-y-2">
        <h2 className="text-2xl font-semibold">{t("deleteAccountTitle")}</h2>
        <p className="text-muted-foreground">{t("deleteAccountText")}</p>
      </section>
      <section data-testid="support-response" className="space-y-2">
        <h2 className="text-2xl font-semibold">{t("responseTimeTitle")}</h2>
        <p className="text-muted-foreground">{t("responseTimeText")}</p>
      </section>
    </div>
  );
}
