// The one backend client of the page, created on first use. It is made of the two parts of the
// backend's client library the program talks to, its sign-in service and its tables, put
// together as the library's own client does: every table request carries the publishable key and
// the signed-in user's access token (or the key when nobody is signed in). The library's
// all-in-one client would also bring its live-updates and file-storage clients, which the program
// never uses, into every page's first script.
import { AuthClient, type GoTrueClient } from "@supabase/auth-js";
import { PostgrestClient } from "@supabase/postgrest-js";
import { backendConfig } from "./config";

export interface BackendClient {
  auth: GoTrueClient;
  /** A query on a table: `from("expenses").select(…)`. */
  from: PostgrestClient["from"];
  /** A call of a database function: `rpc("name", { arg: value })`. */
  rpc: PostgrestClient["rpc"];
}

let client: BackendClient | null = null;

/** First label of the project URL's host name: the `<project>` of the storage keys. */
export function projectRef(url: string): string {
  return new URL(url).hostname.split(".")[0];
}

export function getSupabase(): BackendClient {
  if (client) return client;
  const { url, publishableKey } = backendConfig();
  const base = new URL(url.endsWith("/") ? url : `${url}/`);
  const auth = new AuthClient({
    url: new URL("auth/v1", base).href,
    headers: { Authorization: `Bearer ${publishableKey}`, apikey: publishableKey },
    flowType: "pkce",
    detectSessionInUrl: false,
    persistSession: true,
    autoRefreshToken: true,
    storageKey: `sb-${projectRef(url)}-auth-token`,
    storage: typeof window !== "undefined" ? window.localStorage : undefined,
  });
  const fetchWithAuth: typeof fetch = async (input, init) => {
    const { data } = await auth.getSession();
    const headers = new Headers(init?.headers);
    if (!headers.has("apikey")) headers.set("apikey", publishableKey);
    if (!headers.has("Authorization")) headers.set("Authorization", `Bearer ${data.session?.access_token ?? publishableKey}`);
    return fetch(input, { ...init, headers });
  };
  // Retries belong to the query cache alone: the library's own (three more tries with growing
  // waits on an aborted or 503 read) would hold a screen in its loading state for seconds
  // before its empty state, and multiply the requests of a backend that is already struggling.
  const rest = new PostgrestClient(new URL("rest/v1", base).href, { fetch: fetchWithAuth, retry: false });
  client = { auth, from: (relation: string) => rest.from(relation), rpc: rest.rpc.bind(rest) } as BackendClient;
  return client;
}

/** The signed-in user's id, asked of the authentication service itself; throws without one. */
export async function currentUserId(): Promise<string> {
  const { data, error } = await getSupabase().auth.getUser();
  if (error) throw error;
  if (!data.user) throw new Error("no signed-in user");
  return data.user.id;
}
