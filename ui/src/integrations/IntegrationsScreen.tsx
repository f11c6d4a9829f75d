// The Integrations screen: the one HTTPS address notified when the user's expenses change,
// saved or removed here, and the notification's documented format.
import { useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { ChevronDown, ChevronUp, Webhook } from "lucide-react";
import { useTranslations } from "use-intl";
import { Button } from "@/components/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/card";
import { Input } from "@/components/input";
import { Label } from "@/components/label";
import { Skeleton } from "@/components/skeleton";
import { cn } from "@/lib/utils";
import { PageHeader, PageTitle } from "@/workspace/PageHeader";
import { invalidate } from "@/workspace/queryClient";
import { freshTimes, queryKeys } from "@/workspace/queryKeys";
import { fetchWebhookUrl, writeWebhookUrl } from "./api";
import { checkWebhookUrl, fieldValue, PAYLOAD_EXAMPLE } from "./webhook";

type Message = { kind: "success"; key: "saved" | "removed" } | { kind: "error"; key: "error" | "httpsRequired" };

export function IntegrationsScreen() {
  const t = useTranslations("account.integrations");
  const queryClient = useQueryClient();
  const stored = useQuery({ queryKey: queryKeys.webhookUrl, queryFn: fetchWebhookUrl, staleTime: freshTimes.webhookUrl });
  const [edited, setEdited] = useState<string | null>(null);
  const [message, setMessage] = useState<Message | null>(null);
  const [expanded, setExpanded] = useState(false);

  const storedUrl = stored.data ?? null;
  const value = fieldValue(edited, storedUrl);

  const save = useMutation({
    retry: 0,
    mutationFn: (url: string) => writeWebhookUrl(url),
    onSuccess: () => {
      setMessage({ kind: "success", key: "saved" });
      void invalidate(queryClient, queryKeys.webhookUrl);
    },
    onError: () => setMessage({ kind: "error", key: "error" }),
  });
  const remove = useMutation({
    retry: 0,
    mutationFn: () => writeWebhookUrl(null),
    onSuccess: () => {
      setEdited("");
      setMessage({ kind: "success", key: "removed" });
      void invalidate(queryClient, queryKeys.webhookUrl);
    },
    onError: () => setMessage({ kind: "error", key: "error" }),
  });
  const busy = save.isPending || remove.isPending;

  const onSave = () => {
    setMessage(null);
    if (checkWebhookUrl(value) !== "ok") {
      setMessage({ kind: "error", key: "httpsRequired" });
      return;
    }
    save.mutate(value);
  };
  const onRemove = () => {
    setMessage(null);
    remove.mutate();
  };

  if (stored.isPending) {
    return (
      <div className="flex flex-col gap-6" data-testid="integrations-loading">
        <Skeleton className="h-9 w-48" />
        <Skeleton className="h-64 w-full" />
      </div>
    );
  }

  return (
    <div className="flex flex-col" data-testid="integrations-screen">
      <PageHeader>
        <PageTitle>{t("title")}</PageTitle>
      </PageHeader>
      <Card>
        <CardHeader>
          <CardTitle className="flex items-center gap-2">
            <Webhook className="size-5" aria-hidden />
            <h2>{t("webhookTitle")}</h2>
          </CardTitle>
          <CardDescription>{t("webhookDescription")}</CardDescription>
        </CardHeader>
        <CardContent className="flex flex-col gap-4">
          <div className="grid gap-2">
            <Label htmlFor="webhook-url">{t("urlLabel")}</Label>
            {/* A text field, not type="url": that one trims what is typed, and the address is
                checked and stored exactly as typed. */}
            <Input
              id="webhook-url"
              type="text"
              inputMode="url"
              dir="ltr"
              autoComplete="off"
              spellCheck={false}
              value={value}
              placeholder={t("urlPlaceholder")}
              disabled={busy}
              onChange={(e) => {
                setEdited(e.target.value);
                setMessage(null);
              }}
            />
          </div>
          {message && (
            <p className={cn("text-sm", message.kind === "success" ? "text-green-600 dark:text-green-500" : "text-destructive")} role={message.kind === "error" ? "alert" : "status"} data-testid="webhook-message">
              {t(message.key)}
            </p>
          )}
          <div className="flex flex-wrap gap-2">
            <Button disabled={busy} onClick={onSave}>
              {save.isPending ? t("saving") : t("save")}
            </Button>
            {storedUrl !== null && (
              <Button variant="outline" className="border-destructive/50 text-destructive hover:text-destructive" disabled={busy} onClick={onRemove}>
                {remove.isPending ? t("removing") : t("remove")}
              </Button>
            )}
          </div>
          <div className="flex flex-col gap-2 border-t pt-4">
            <Button variant="ghost" size="sm" className="w-fit px-2" aria-expanded={expanded} onClick={() => setExpanded((x) => !x)}>
              {expanded ? <ChevronUp aria-hidden /> : <ChevronDown aria-hidden />}
              {t("payloadTitle")}
            </Button>
            {expanded && (
              <div className="flex flex-col gap-2" data-testid="webhook-payload">
                <p className="text-sm text-muted-foreground">{t("events")}</p>
                <pre dir="ltr" className="overflow-x-auto rounded-md bg-muted p-4 text-start font-mono text-xs" data-testid="webhook-example">
                  {PAYLOAD_EXAMPLE}
                </pre>
              </div>
            )}
          </div>
        </CardContent>
      </Card>
    </div>
  );
}
