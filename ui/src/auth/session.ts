// Authentication operations of the program. Every sign-in request names the desktop callback
// address; the browser that finishes it hands the result back through a pennix: link.
import type { AuthError, Session } from "@supabase/auth-js";
import { getSupabase } from "@/backend/client";
import { openExternal } from "@/host/utils";
import { clearPendingSignIn, recordPendingSignIn } from "./pendingSignIn";

const AUTH_CALLBACK_URL = "pennix://auth/callback";

export function getAuthCallbackUrl(): string {
  return AUTH_CALLBACK_URL;
}

export async function signInWithMagicLink(email: string, redirectTo: string): Promise<{ error: AuthError | null }> {
  // Recorded before the request, so that a link arriving at once finds it.
  recordPendingSignIn("email");
  try {
    const { error } = await getSupabase().auth.signInWithOtp({ email, options: { emailRedirectTo: redirectTo } });
    if (error) clearPendingSignIn();
    return { error };
  } catch (cause) {
    clearPendingSignIn();
    throw cause;
  }
}

async function signInWithProvider(
  provider: "google" | "apple",
  redirectTo: string,
  queryParams?: Record<string, string>,
): Promise<void> {
  const { data, error } = await getSupabase().auth.signInWithOAuth({
    provider,
    options: { redirectTo, skipBrowserRedirect: true, ...(queryParams ? { queryParams } : {}) },
  });
  // The web view never leaves the sign-in screen: the provider page opens in the browser.
  if (error || !data?.url) return;
  recordPendingSignIn(provider);
  await openExternal(data.url);
}

export function signInWithGoogle(redirectTo: string): Promise<void> {
  return signInWithProvider("google", redirectTo, { access_type: "offline", prompt: "consent" });
}

export function signInWithApple(redirectTo: string): Promise<void> {
  return signInWithProvider("apple", redirectTo);
}

export async function getSession(): Promise<Session | null> {
  const { data } = await getSupabase().auth.getSession();
  return data.session ?? null;
}

export async function signOut(): Promise<void> {
  await getSupabase().auth.signOut();
}
