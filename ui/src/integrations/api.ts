// Backend requests of the Integrations screen: the stored webhook address of the signed-in
// user, read and written through that user's id as the authentication service reports it.
import { currentUserId, getSupabase } from "@/backend/client";

/** The stored address, or null when there is none or no single settings row matched. */
export async function fetchWebhookUrl(): Promise<string | null> {
  const userId = await currentUserId();
  const { data, error } = await getSupabase().from("settings").select("webhook_url").eq("user_id", userId).single();
  if (error) {
    if (error.code === "PGRST116") return null;
    throw error;
  }
  return (data as { webhook_url: string | null }).webhook_url ?? null;
}

/**
 * Writes the address (null removes it). An update that matched no settings row stored
 * nothing, so it counts as a failure rather than a save.
 */
export async function writeWebhookUrl(url: string | null): Promise<void> {
  const userId = await currentUserId();
  const { data, error } = await getSupabase().from("settings").update({ webhook_url: url }).eq("user_id", userId).select("user_id");
  if (error) throw error;
  if (!data || data.length === 0) throw new Error("no settings row to hold the webhook address");
}
