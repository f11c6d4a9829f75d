// Rows of the backend tables as the client reads and writes them.
// Dates are YYYY-MM-DD calendar days; timestamps are ISO 8601 UTC strings.

export type CurrencyCode = string;

export interface Expense {
  id: string;
  user_id: string;
  amount: number;
  currency: CurrencyCode;
  item: string;
  category_id: string | null;
  wallet_id: string | null;
  merchant: string | null;
  note: string | null;
  date: string;
  amount_usd: number | null;
  rate_to_usd?: number | null;
  raw_transcript?: string | null;
  updated_at?: string | null;
  deleted_at?: string | null;
}

/**
 * The columns of an expense that the Home screen shows, edits and converts: what its first read
 * of the month asks for (the bookkeeping columns stay with the whole list).
 */
const HOME_EXPENSE_FIELDS = [
  "id",
  "amount",
  "currency",
  "item",
  "category_id",
  "wallet_id",
  "merchant",
  "note",
  "date",
  "amount_usd",
  "rate_to_usd",
] as const satisfies readonly (keyof Expense)[];
export const HOME_EXPENSE_COLUMNS = HOME_EXPENSE_FIELDS.join(",");
export type HomeExpense = Pick<Expense, (typeof HOME_EXPENSE_FIELDS)[number]>;

/** The stored debt directions, in the order pickers offer them. */
export const DEBT_DIRECTIONS = ["unspecified", "owed_by_me", "owed_to_me"] as const;
export type DebtDirection = (typeof DEBT_DIRECTIONS)[number];

export interface Debt {
  id: string;
  user_id: string;
  amount: number;
  currency: CurrencyCode;
  description: string;
  person: string | null;
  direction: DebtDirection;
  due_date: string | null;
  is_settled: boolean | null;
  settled_at: string | null;
  updated_at?: string | null;
  deleted_at?: string | null;
}

/** The stored frequencies, in the order pickers offer them. */
export const FREQUENCIES = ["weekly", "monthly", "quarterly", "yearly"] as const;
export type Frequency = (typeof FREQUENCIES)[number];

export interface RecurringExpense {
  id: string;
  user_id: string;
  amount: number;
  currency: CurrencyCode;
  item: string;
  category_id: string | null;
  wallet_id: string | null;
  merchant: string | null;
  note: string | null;
  frequency: Frequency;
  day_of_month: number;
  next_due_date: string;
  is_active: boolean;
  updated_at?: string | null;
  deleted_at?: string | null;
}

export interface Category {
  id: string;
  user_id: string;
  name: string;
  icon: string;
  color_hex: string;
  description: string | null;
  is_enabled: boolean;
  sort_order: number;
  is_protected: boolean;
}

export interface Wallet {
  id: string;
  user_id: string;
  name: string;
  icon: string;
  color_hex: string;
  description: string | null;
  is_enabled: boolean;
  sort_order: number;
  is_protected?: boolean;
  monthly_goal: number | null;
}

export interface Settings {
  user_id: string;
  enabled_currencies: CurrencyCode[] | null;
  spoken_language_variant_id: string | null;
  transcription_language: string | null;
  dictionary_words: string[] | null;
  correction_patterns: unknown[] | null;
  webhook_url: string | null;
}

export interface Currency {
  code: CurrencyCode;
  symbol: string;
  display_name: string;
  spoken_forms: string[] | null;
  is_popular: boolean;
}

export interface ExchangeRate {
  currency_code: CurrencyCode;
  rate_to_usd: number;
  /** YYYY-MM-DD, the day the backend's rates source dates this rate from (read where shown). */
  as_of?: string | null;
}

export interface SpokenLanguageVariant {
  id: string;
  localized_name: string;
  display_name: string;
  provider: string;
  iso_language_code: string;
  is_active: boolean;
  sort_order: number;
}
