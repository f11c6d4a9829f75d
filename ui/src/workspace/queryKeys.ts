// Every query key and fresh time of the workspace cache, defined once.
export const queryKeys = {
  expenses: ["expenses"],
  categories: ["categories"],
  categoriesAll: ["categories", "all"],
  wallets: ["wallets"],
  walletsAll: ["wallets", "all"],
  settings: ["settings"],
  exchangeRates: ["exchange_rates"],
  currencies: ["currencies"],
  dashboardData: ["dashboard-data"],
  debts: ["debts"],
  enabledCurrencies: ["settings", "enabled-currencies"],
  recurringPage: ["recurring-page"],
  spokenLanguageVariants: ["spoken-language-variants"],
  webhookUrl: ["webhook-url"],
  hearingCapabilities: ["ai-process-capabilities"],
  spokenLanguage: ["spoken-language"],
} as const;

export const MINUTE = 60_000;

export const freshTimes = {
  expenses: 2 * MINUTE,
  categories: 5 * MINUTE,
  categoriesAll: 5 * MINUTE,
  wallets: 5 * MINUTE,
  walletsAll: 5 * MINUTE,
  settings: 5 * MINUTE,
  exchangeRates: 30 * MINUTE,
  currencies: 30 * MINUTE,
  dashboardData: 2 * MINUTE,
  debts: 2 * MINUTE,
  enabledCurrencies: 5 * MINUTE,
  recurringPage: 2 * MINUTE,
  spokenLanguageVariants: 10 * MINUTE,
  webhookUrl: 2 * MINUTE,
  hearingCapabilities: 10 * MINUTE,
  spokenLanguage: 5 * MINUTE,
} as const satisfies Record<keyof typeof queryKeys, number>;
