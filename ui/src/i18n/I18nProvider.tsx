// The message-catalogue provider of the page frame. A key the catalogue lacks is shown as its
// full dotted path.
import type { ReactNode } from "react";
import { IntlProvider } from "use-intl";
import { catalogues } from "./catalogues";
import type { Locale } from "./locales";

export function messageFallback({ namespace, key }: { namespace?: string; key: string }): string {
  return namespace ? `${namespace}.${key}` : key;
}

function ignoreMissing(): void {
  // Missing keys are visible on screen as their dotted path; nothing to log.
}

export function I18nProvider({ locale, children }: { locale: Locale; children: ReactNode }) {
  return (
    <IntlProvider
      locale={locale}
      messages={catalogues[locale]}
      getMessageFallback={messageFallback}
      onError={ignoreMissing}
    >
      {children}
    </IntlProvider>
  );
}
