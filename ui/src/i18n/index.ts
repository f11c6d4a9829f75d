export * from "./locales";
export * from "./format";
export { I18nProvider } from "./I18nProvider";
export { useCurrentLocale, useLocaleNavigate } from "./useLocale";
export { LocaleLink } from "./LocaleLink";
export { useTranslations } from "use-intl";
