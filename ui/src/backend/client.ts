// The one backend client of the page, created on first use.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { backendConfig } from "./config";

let client: SupabaseClient | null = null;

/** First label of the project URL's host name: the `<project>` of the storage keys. */
export function projectRef(url: string): string {
  return new URL(url).hostname.split(".")[0];
}

export function getSupabase(): SupabaseClient {
  if (client) return client;
  const { url, publishableKey } = backendConfig();
  client = createClient(url, publishableKey, {
    auth: {
      flowType: "pkce",
      detectSessionInUrl: false,
      persistSession: true,
      autoRefreshToken: true,
      storageKey: `sb-${projectRef(url)}-auth-token`,
      storage: typeof window !== "undefined" ? window.localStorage : undefined,
    },
  });
  return client;
}

/** The signed-in user's id, asked of the authentication service itself; throws without one. */
export async function currentUserId(): Promise<string> {
  const { data, error } = await getSupabase().auth.getUser();
  if (error) throw error;
  if (!data.user) throw new Error("no signed-in user");
  return data.user.id;
}
