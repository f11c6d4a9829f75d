// Voice capture panel of the Home screen.
import type { Category, Currency, ExchangeRate, Settings, Wallet } from "@/backend/types";

export interface VoiceExpenseRecorderProps {
  categories: Category[];
  wallets: Wallet[];
  settings: Settings | null | undefined;
  currencies: Currency[];
  exchangeRates: ExchangeRate[];
  onManualEntry?: () => void;
}

export function VoiceExpenseRecorder(_props: VoiceExpenseRecorderProps) {
  return <div data-testid="voice-expense-recorder" />;
}

export default VoiceExpenseRecorder;
