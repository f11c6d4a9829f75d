// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useTranslations } from "use-intl";
import { I18nProvider } from "./I18nProvider";
import { loadCatalogue } from "./catalogues";
import { locales } from "./locales";

function Probe({ ns, k, values }: { ns: string; k: string; values?: Record<string, string | number> }) {
  const t = useTranslations(ns);
  return <p data-testid="text">{t(k, values)}</p>;
}

afterEach(cleanup);

describe("message lookup", () => {
  it.each(locales)("%s: a key the catalogue lacks shows its dotted path", (locale) => {
    render(
      <I18nProvider locale={locale}>
        <Probe ns="account.nav" k="noSuchEntry" />
      </I18nProvider>,
    );
    expect(screen.getByTestId("text").textContent).toBe("account.nav.noSuchEntry");
  });

  it.each(locales)("%s: texts come from the locale's catalogue, numbers are inserted as plain digits", async (locale) => {
    const pageStatus = (((await loadCatalogue(locale)).account as Record<string, unknown>).expenses as Record<string, string>).pageStatus;
    render(
      <I18nProvider locale={locale}>
        <Probe ns="account.expenses" k="pageStatus" values={{ page: 12345, total: "67890" }} />
      </I18nProvider>,
    );
    expect(screen.getByTestId("text").textContent).toBe(pageStatus.replace("{page}", "12345").replace("{total}", "67890"));
  });
});
