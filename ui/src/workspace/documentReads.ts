// Reads a route's document starts by itself, from a small inline script, while the page's modules
// are still being fetched and compiled. With a stored session that is still valid, the script asks
// the backend for the reads its screen draws first, exactly as the page's own queries would ask,
// and leaves the answers on the window. The page's early reads then take an answer only when it
// was asked for the same request, for the same user, a few seconds ago at most; otherwise (no
// answer, a changed request) they ask the usual way. A failed answer is the query's failure.
//
// `startDocumentReads` is written into the document as source text: it must not refer to
// anything outside its own body.

/** One read of a document: a name, the table, and its query parameters in the order the page's
 * query builder writes them. `{month}` in a value stands for the 1st of the current month. */
export interface DocumentRead {
  name: string;
  table: string;
  params: ReadonlyArray<readonly [string, string]>;
  /** Timeline marks ("pennix:<name>") for the moment it is asked and the moment it is parsed. */
  marks?: readonly [string, string];
}

export interface DocumentReadsConfig {
  /** The backend the page was built for; a test configuration set before the page's scripts wins. */
  url: string;
  publishableKey: string;
  /** A session that expires sooner than this is left to the page, which refreshes it first. */
  marginMs: number;
  reads: readonly DocumentRead[];
}

interface Started {
  url: string;
  answer: Promise<unknown>;
}

export interface DocumentReads {
  user: string;
  startedAt: number;
  reads: Record<string, Started | undefined>;
}

declare global {
  // eslint-disable-next-line no-var
  var __pennixDocumentReads: DocumentReads | undefined;
}

export function startDocumentReads(config: DocumentReadsConfig): void {
  try {
    const override = (globalThis as { __PENNIX_TEST_CONFIG__?: { url?: string; publishableKey?: string } })
      .__PENNIX_TEST_CONFIG__ ?? {};
    const base = override.url ?? config.url;
    const key = override.publishableKey ?? config.publishableKey;
    const stored = localStorage.getItem(`sb-${new URL(base).hostname.split(".")[0]}-auth-token`);
    if (!stored) return;
    const session = JSON.parse(stored) as { access_token?: unknown; expires_at?: unknown; user?: { id?: unknown } } | null;
    const user = session?.user?.id;
    const token = session?.access_token;
    const expiresAt = Number(session?.expires_at) * 1000;
    if (typeof user !== "string" || typeof token !== "string" || !(expiresAt - Date.now() > config.marginMs)) return;
    const now = new Date();
    const month = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}-01`;
    const headers = { apikey: key, Authorization: `Bearer ${token}` };
    const mark = (name: string | undefined) => {
      if (name && typeof performance.mark === "function") performance.mark(`pennix:${name}`);
    };
    const reads: DocumentReads["reads"] = {};
    for (const read of config.reads) {
      const url = new URL(`rest/v1/${read.table}`, base.endsWith("/") ? base : `${base}/`);
      for (const [name, value] of read.params) url.searchParams.append(name, value.split("{month}").join(month));
      mark(read.marks?.[0]);
      const answer = fetch(url, { headers }).then(async (response) => {
        if (!response.ok) throw new Error(`${read.table}: ${response.status}`);
        // Taken whole as a file first: the browser then collects the body on its own side, where
        // reading it as it streams in would take the page's thread a piece at a time while the
        // page's modules are waiting to run.
        const rows: unknown = JSON.parse(await (await response.blob()).text());
        mark(read.marks?.[1]);
        return rows;
      });
      // Nobody may take it; whoever does sees the failure.
      answer.catch(() => undefined);
      reads[read.name] = { url: url.toString(), answer };
    }
    globalThis.__pennixDocumentReads = { user, startedAt: performance.now(), reads };
    // The first number and date formats of a page load the locale's data (tens of milliseconds):
    // made now, in a task of its own while the modules load, they are not made during the draw.
    setTimeout(() => {
      try {
        const locale = location.pathname.split("/")[1] || undefined;
        new Intl.NumberFormat(locale, { style: "currency", currency: "USD" }).format(0);
        new Intl.NumberFormat(locale).format(0);
        new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric" }).format(0);
      } catch {
        // Not a locale: the page makes its formats as usual.
      }
    }, 0);
  } catch {
    // The page's own reads are made as usual.
  }
}

/** The inline script for a document: `startDocumentReads` with its configuration. */
export function documentReadsScript(config: DocumentReadsConfig): string {
  const json = JSON.stringify(config).replace(/</g, "\\u003c");
  return `(${startDocumentReads.toString()})(${json})`;
}

/** Two request addresses are the same request when origin, path and parameters agree. */
function sameRequest(a: string, b: string): boolean {
  const x = new URL(a);
  const y = new URL(b);
  const params = (u: URL) => [...u.searchParams].map(([k, v]) => `${k}=${v}`).sort().join("&");
  return x.origin === y.origin && x.pathname === y.pathname && params(x) === params(y);
}

/**
 * The document's answer for the read `name`, taken once, when it was asked for `user` at the same
 * address the page would ask, within `maxAgeMs`; otherwise null.
 */
export function takeDocumentRead(name: string, url: string, user: string, maxAgeMs: number): Promise<unknown> | null {
  const started = globalThis.__pennixDocumentReads;
  const read = started?.reads[name];
  if (!started || !read) return null;
  started.reads[name] = undefined;
  if (started.user !== user || performance.now() - started.startedAt > maxAgeMs) return null;
  return sameRequest(read.url, url) ? read.answer : null;
}
