// Account screens whose content is built elsewhere: each shows its title row meanwhile.
import { useTranslations } from "use-intl";
import { PageHeader, PageTitle } from "@/workspace/PageHeader";

function TitleOnly({ navKey }: { navKey: "integrations" | "settings" }) {
  const t = useTranslations("account.nav");
  return (
    <PageHeader>
      <PageTitle>{t(navKey)}</PageTitle>
    </PageHeader>
  );
}

export const IntegrationsPlaceholder = () => <TitleOnly navKey="integrations" />;
export const SettingsPlaceholder = () => <TitleOnly navKey="settings" />;
