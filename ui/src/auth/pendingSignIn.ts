// The sign-in this program asked for and still waits for. A link that carries a ready session
// or a one-time token (rather than a PKCE code, which only the asking program can exchange)
// is taken only while one is pending, so a link made for someone else's account cannot sign
// this program in. Kept in the web view's storage, shared by every window of the program, and
// ends with the link's lifetime.

export const PENDING_SIGN_IN_KEY = "pennix-pending-sign-in";
/** How long a sign-in link works (the backend's link lifetime). */
export const PENDING_SIGN_IN_MS = 10 * 60 * 1000;

export type SignInMethod = "email" | "google" | "apple";

interface Pending {
  method: SignInMethod;
  expiresAt: number;
}

function storage(): Storage | null {
  try {
    return typeof window !== "undefined" ? window.localStorage : null;
  } catch {
    return null;
  }
}

export function recordPendingSignIn(method: SignInMethod, now = Date.now()): void {
  const value: Pending = { method, expiresAt: now + PENDING_SIGN_IN_MS };
  storage()?.setItem(PENDING_SIGN_IN_KEY, JSON.stringify(value));
}

export function clearPendingSignIn(): void {
  storage()?.removeItem(PENDING_SIGN_IN_KEY);
}

/** Whether a sign-in asked for here is still waiting for its link. */
export function hasPendingSignIn(now = Date.now()): boolean {
  const raw = storage()?.getItem(PENDING_SIGN_IN_KEY);
  if (!raw) return false;
  try {
    const value = JSON.parse(raw) as Partial<Pending>;
    // A time further ahead than a link lives was not written by this program.
    return typeof value.expiresAt === "number" && value.expiresAt > now && value.expiresAt - now <= PENDING_SIGN_IN_MS;
  } catch {
    return false;
  }
}
