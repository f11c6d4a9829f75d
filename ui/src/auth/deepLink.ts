// What a desktop sign-in link asks for. A parameter is taken from the query when present
// there, otherwise from the fragment (read as a query string). Also the host's queue of links
// handed over while the page was loading.
import type { PennixHost } from "@/host/bridge";

/** Host command: the listener is in place; answers the links that waited for it (list or null). */
export const QUEUED_LINKS_COMMAND = "deepLink.getCurrent";

/**
 * Called once the page has subscribed to new links: links handed to the host while no page
 * listened (a reload, the first load) waited there and come back here; later ones come by event.
 * A failure yields no links.
 */
export async function takeQueuedLinks(host: Pick<PennixHost, "invoke">): Promise<string[]> {
  try {
    const links = await host.invoke(QUEUED_LINKS_COMMAND);
    return Array.isArray(links) ? links.filter((x): x is string => typeof x === "string") : [];
  } catch {
    return [];
  }
}

export type AuthLinkAction =
  | { kind: "ignore" } // not an auth link, or nothing recognised in it
  | { kind: "error"; message: string }
  | { kind: "code"; code: string }
  | { kind: "token_hash"; tokenHash: string; type: string }
  | { kind: "session"; accessToken: string; refreshToken: string };

export function linkParameters(url: URL): (name: string) => string | null {
  const query = url.searchParams;
  const fragment = new URLSearchParams(url.hash.startsWith("#") ? url.hash.slice(1) : url.hash);
  return (name) => (query.has(name) ? query.get(name) : fragment.has(name) ? fragment.get(name) : null);
}

export function parseAuthLink(link: string): AuthLinkAction {
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return { kind: "ignore" };
  }
  if (url.protocol !== "pennix:" || url.hostname !== "auth") return { kind: "ignore" };
  const param = linkParameters(url);

  const error = param("error_description") || param("error");
  if (error) return { kind: "error", message: error };
  const code = param("code");
  if (code) return { kind: "code", code };
  const tokenHash = param("token_hash");
  if (tokenHash) return { kind: "token_hash", tokenHash, type: param("type") || "magiclink" };
  const accessToken = param("access_token");
  const refreshToken = param("refresh_token");
  if (accessToken && refreshToken) return { kind: "session", accessToken, refreshToken };
  return { kind: "ignore" };
}
