// The message-catalogue provider of the page frame. A key the catalogue lacks is shown as its
// full dotted path. Until the locale's catalogue has arrived the provider suspends: the page's
// own catalogue is loaded before the first render, so this only happens on a change of language,
// where the router keeps the previous page on screen meanwhile.
import { use, type ReactNode } from "react";
import { IntlProvider } from "use-intl";
import { loadCatalogue, loadedCatalogue } from "./catalogues";
import type { Locale } from "./locales";

export function messageFallback({ namespace, key }: { namespace?: string; key: string }): string {
  return namespace ? `${namespace}.${key}` : key;
}

function ignoreMissing(): void {
  // Missing keys are visible on screen as their dotted path; nothing to log.
}

export function I18nProvider({ locale, children }: { locale: Locale; children: ReactNode }) {
  const messages = loadedCatalogue(locale) ?? use(loadCatalogue(locale));
  return (
    <IntlProvider locale={locale} messages={messages} getMessageFallback={messageFallback} onError={ignoreMissing}>
      {children}
    </IntlProvider>
  );
}
