// The panel's backend access: ai-process through a plain multipart POST (only the bearer
// token and the key as headers), the spoken-language variant read, and the save's writes.
import type { QueryClient } from "@tanstack/react-query";
import { getSupabase } from "@/backend/client";
import { backendConfig } from "@/backend/config";
import { invalidateExpenseFigures } from "@/workspace/queryClient";
import { queryKeys } from "@/workspace/queryKeys";
import { readCapabilities, type HearingCapabilities } from "./hearing";
import type { InterpretBackend } from "./interpret";
import type { SaveBackend } from "./save";

export function interpretBackend(): InterpretBackend {
  const { url, publishableKey } = backendConfig();
  return {
    functionsUrl: `${url.replace(/\/+$/, "")}/functions/v1/ai-process`,
    publishableKey,
    async accessToken() {
      const { data } = await getSupabase().auth.getSession();
      return data.session?.access_token ?? null;
    },
    async readVariant(id) {
      const { data, error } = await getSupabase()
        .from("spoken_language_variants")
        .select("provider, iso_language_code")
        .eq("id", id)
        .limit(1);
      if (error || !data || data.length === 0) return null;
      return data[0] as { provider: string; iso_language_code: string };
    },
    fetch: (input, init) => globalThis.fetch(input, init),
  };
}

/** What ai-process can hear; null when the backend does not say (an older one, or offline). */
export async function fetchHearingCapabilities(): Promise<HearingCapabilities | null> {
  const backend = interpretBackend();
  const token = await backend.accessToken();
  if (!token) return null;
  const res = await backend.fetch(backend.functionsUrl, {
    method: "GET",
    headers: { Authorization: `Bearer ${token}`, apikey: backend.publishableKey },
  });
  if (!res.ok) return null;
  return readCapabilities(await res.json().catch(() => null));
}

export function saveBackend(queryClient: QueryClient): SaveBackend {
  return {
    async getUserId() {
      const { data, error } = await getSupabase().auth.getUser();
      return error ? null : (data.user?.id ?? null);
    },
    async upsert(table, rows, onConflict) {
      const { error } = await getSupabase().from(table).upsert(rows, { onConflict });
      if (error) throw new Error(error.message);
    },
    async invalidate() {
      await Promise.all([
        invalidateExpenseFigures(queryClient),
        queryClient.invalidateQueries({ queryKey: queryKeys.debts }),
        queryClient.invalidateQueries({ queryKey: queryKeys.recurringPage }),
      ]);
    },
  };
}
