// The period tabs and, with more than one enabled wallet, the wallet tabs.
import { Wallet as WalletIcon } from "lucide-react";
import { useTranslations } from "use-intl";
import type { Wallet } from "@/backend/types";
import { Tabs, TabsList, TabsTrigger } from "@/components/tabs";
import { resolveIcon } from "@/workspace/icons";
import { ALL_WALLETS } from "./derive";
import { PERIOD_PRESETS } from "./period";

export function HomeFilters(props: {
  preset: string;
  onPreset: (preset: string) => void;
  wallets: readonly Wallet[];
  walletFilter: string;
  onWallet: (wallet: string) => void;
}) {
  const t = useTranslations("account.dateFilter");
  const te = useTranslations("account.expenses");
  return (
    <div className="flex flex-col gap-3 xl:flex-row xl:items-start xl:justify-between">
      <Tabs value={props.preset} onValueChange={props.onPreset}>
        <TabsList className="h-auto flex-wrap">
          {PERIOD_PRESETS.map((p) => (
            <TabsTrigger key={p} value={p}>
              {t(p)}
            </TabsTrigger>
          ))}
        </TabsList>
      </Tabs>
      {props.wallets.length > 1 && (
        <Tabs value={props.walletFilter} onValueChange={props.onWallet}>
          <TabsList className="h-auto flex-wrap" aria-label={te("wallet")}>
            <TabsTrigger value={ALL_WALLETS}>
              <WalletIcon aria-hidden />
              {te("allWallets")}
            </TabsTrigger>
            {props.wallets.map((w) => {
              const Icon = resolveIcon(w.icon);
              return (
                <TabsTrigger key={w.id} value={w.id}>
                  <Icon style={{ color: w.color_hex }} aria-hidden />
                  {w.name}
                </TabsTrigger>
              );
            })}
          </TabsList>
        </Tabs>
      )}
    </div>
  );
}
