// The sign-in screen: e-mail link, Google and Apple. Every request names the desktop
// callback address; the session itself arrives through DesktopAuthListener.
import { useEffect, useState, type FormEvent } from "react";
import { useLocation, useNavigate } from "react-router";
import { ArrowLeft, ArrowRight, Loader2, Mail } from "lucide-react";
import { useTranslations } from "use-intl";
import { Button } from "@/components/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/card";
import { Input } from "@/components/input";
import { backendConfig } from "@/backend/config";
import { LanguageMenu } from "@/i18n/LanguageMenu";
import { LocaleLink } from "@/i18n/LocaleLink";
import { directionOf } from "@/i18n/locales";
import { useCurrentLocale } from "@/i18n/useLocale";
import { getAuthCallbackUrl, getSession, signInWithApple, signInWithGoogle, signInWithMagicLink } from "./session";

/** Where a local backend keeps sign-in e-mails (its outbox), or null for a hosted one. */
export function localOutboxUrl(backendUrl: string): string | null {
  let url: URL;
  try {
    url = new URL(backendUrl);
  } catch {
    return null;
  }
  const local = ["127.0.0.1", "localhost", "[::1]"].includes(url.hostname);
  return url.protocol === "http:" && local ? `${url.origin}/_mail` : null;
}

type SignInErrorKey = "error" | "errorLinkExpired" | "errorAuthFailed";

/** The message key for an `error` parameter of the sign-in address. */
export function signInErrorKey(error: string): "errorLinkExpired" | "errorAuthFailed" {
  return error === "link_expired" ? "errorLinkExpired" : "errorAuthFailed";
}

function GoogleMark() {
  return (
    <svg viewBox="0 0 24 24" aria-hidden="true" className="size-4">
      <path fill="#4285F4" d="M22.56 12.25c0-.78-.07-1.53-.2-2.25H12v4.26h5.92a5.06 5.06 0 0 1-2.2 3.32v2.77h3.57c2.08-1.92 3.27-4.74 3.27-8.1z" />
      <path fill="#34A853" d="M12 23c2.97 0 5.46-.98 7.28-2.66l-3.57-2.77c-.98.66-2.23 1.06-3.71 1.06-2.86 0-5.29-1.93-6.16-4.53H2.18v2.84A11 11 0 0 0 12 23z" />
      <path fill="#FBBC05" d="M5.84 14.1A6.6 6.6 0 0 1 5.5 12c0-.73.13-1.44.34-2.1V7.06H2.18A11 11 0 0 0 1 12c0 1.77.43 3.45 1.18 4.94l3.66-2.84z" />
      <path fill="#EA4335" d="M12 5.38c1.62 0 3.06.56 4.21 1.64l3.15-3.15C17.45 2.09 14.97 1 12 1A11 11 0 0 0 2.18 7.06l3.66 2.84c.87-2.6 3.3-4.52 6.16-4.52z" />
    </svg>
  );
}

function AppleMark() {
  return (
    <svg viewBox="0 0 24 24" aria-hidden="true" className="size-4" fill="currentColor">
      <path d="M16.37 12.6c-.02-2.3 1.88-3.41 1.97-3.47-1.07-1.57-2.74-1.78-3.33-1.8-1.42-.14-2.77.83-3.49.83-.72 0-1.83-.81-3.01-.79-1.55.02-2.98.9-3.78 2.29-1.61 2.8-.41 6.94 1.16 9.21.77 1.11 1.68 2.36 2.88 2.31 1.16-.05 1.59-.75 2.99-.75 1.39 0 1.79.75 3.01.72 1.24-.02 2.03-1.13 2.79-2.25.88-1.29 1.24-2.54 1.26-2.6-.03-.01-2.42-.93-2.45-3.7zM14.08 5.85c.64-.77 1.07-1.85.95-2.92-.92.04-2.03.61-2.69 1.38-.59.68-1.11 1.78-.97 2.83 1.02.08 2.07-.52 2.71-1.29z" />
    </svg>
  );
}

export function SignInScreen() {
  const t = useTranslations("signIn");
  const locale = useCurrentLocale();
  const navigate = useNavigate();
  const location = useLocation();
  const [email, setEmail] = useState("");
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  // The message's key, not its text: a language chosen while it shows turns it into that language.
  const [errorKey, setErrorKey] = useState<SignInErrorKey | null>(null);

  // A stored session goes straight to Home, replacing this entry in the history. Checked on every
  // arrival here (each history entry has its own key), not only when the screen is first drawn.
  useEffect(() => {
    let active = true;
    getSession()
      .then((session) => {
        if (active && session) navigate(`/${locale}/account`, { replace: true });
      })
      .catch(() => undefined);
    return () => {
      active = false;
    };
  }, [locale, navigate, location.key]);

  // An error code in the address is shown once; the address is cleaned so a reload does not repeat it.
  useEffect(() => {
    const error = new URLSearchParams(location.search).get("error");
    if (error === null) return;
    setErrorKey(signInErrorKey(error));
    navigate({ pathname: location.pathname, search: "" }, { replace: true });
  }, [location.search, location.pathname, location.key, navigate]);

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    setErrorKey(null);
    setSending(true);
    try {
      const { error } = await signInWithMagicLink(email, getAuthCallbackUrl());
      if (error) setErrorKey("error");
      else setSent(true);
    } catch {
      setErrorKey("error");
    } finally {
      setSending(false);
    }
  };

  const outbox = localOutboxUrl(backendConfig().url);
  const BackArrow = directionOf(locale) === "rtl" ? ArrowRight : ArrowLeft;

  return (
    <div className="relative flex min-h-svh items-center justify-center px-4 py-10">
      <div className="absolute end-4 top-4">
        <LanguageMenu />
      </div>
      <div className="flex w-full max-w-md flex-col items-center gap-6">
        <LocaleLink to="/" aria-label="Pennix">
          <img src="/nav-logo.png" alt="Pennix" className="h-24 w-auto" />
        </LocaleLink>
        <Card className="w-full" data-testid="sign-in-card">
          {sent ? (
            <>
              <CardHeader className="text-center">
                <CardTitle className="text-xl">{t("checkEmail")}</CardTitle>
                <CardDescription>{t("checkEmailSubtitle")}</CardDescription>
              </CardHeader>
              <CardContent className="flex flex-col items-center gap-4 text-center">
                <span className="flex size-14 items-center justify-center rounded-full bg-primary/10 text-primary">
                  <Mail className="size-7" />
                </span>
                <p className="text-sm text-muted-foreground">{t("linkExpiry")}</p>
                {outbox && (
                  <p className="text-xs text-muted-foreground break-words" data-testid="local-outbox">
                    {t("localOutbox", { url: outbox })}
                  </p>
                )}
                <Button
                  variant="outline"
                  className="w-full"
                  onClick={() => {
                    setEmail("");
                    setSent(false);
                  }}
                >
                  {t("differentEmail")}
                </Button>
              </CardContent>
            </>
          ) : (
            <>
              <CardHeader className="text-center">
                <CardTitle className="text-xl">{t("title")}</CardTitle>
              </CardHeader>
              <CardContent className="flex flex-col gap-4">
                <Button variant="outline" className="w-full" onClick={() => void signInWithGoogle(getAuthCallbackUrl()).catch(() => undefined)}>
                  <GoogleMark />
                  {t("googleButton")}
                </Button>
                <Button variant="outline" className="w-full" onClick={() => void signInWithApple(getAuthCallbackUrl()).catch(() => undefined)}>
                  <AppleMark />
                  {t("appleButton")}
                </Button>
                <div className="flex items-center gap-3 text-xs text-muted-foreground uppercase">
                  <span className="h-px flex-1 bg-border" />
                  <span>{t("or")}</span>
                  <span className="h-px flex-1 bg-border" />
                </div>
                <form className="flex flex-col gap-3" onSubmit={onSubmit}>
                  <Input
                    type="email"
                    name="email"
                    autoComplete="email"
                    required
                    placeholder={t("emailPlaceholder")}
                    value={email}
                    disabled={sending}
                    onChange={(e) => setEmail(e.target.value)}
                  />
                  {errorKey !== null && (
                    <p className="text-sm text-destructive" role="alert" data-testid="sign-in-error">
                      {t(errorKey)}
                    </p>
                  )}
                  <Button type="submit" className="w-full" disabled={sending || email === ""}>
                    {sending ? (
                      <>
                        <Loader2 className="animate-spin" />
                        {t("sending")}
                      </>
                    ) : (
                      t("sendMagicLink")
                    )}
                  </Button>
                </form>
              </CardContent>
            </>
          )}
        </Card>
        <LocaleLink to="/" className="flex items-center gap-1 text-sm text-muted-foreground hover:text-foreground">
          <BackArrow className="size-4" />
          {t("backToHome")}
        </LocaleLink>
      </div>
    </div>
  );
}
