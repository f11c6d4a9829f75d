// The rules of the Integrations screen: which address may be saved, what the field shows, and
// the example notification the screen documents.

export type AddressCheck = "ok" | "httpsRequired";

/**
 * An address may be saved when it begins with "https://" exactly (case-sensitive, nothing
 * trimmed) and the URL parser reads it as an absolute URL. It is then stored as typed.
 */
export function checkWebhookUrl(value: string): AddressCheck {
  if (!value.startsWith("https://")) return "httpsRequired";
  try {
    new URL(value);
  } catch {
    return "httpsRequired";
  }
  return "ok";
}

/** What the field shows: the text typed so far, else the stored address, else nothing. */
export function fieldValue(edited: string | null, stored: string | null | undefined): string {
  if (edited !== null) return edited;
  return stored ?? "";
}

/** The documented notification, pretty-printed with two-space indentation. */
export const PAYLOAD_EXAMPLE = [
  "{",
  '  "event": "expense.created",',
  '  "timestamp": "2025-02-13T10:30:00Z",',
  '  "data": {',
  '    "id": "uuid",',
  '    "amount": 12.50,',
  '    "currency": "EUR",',
  '    "item": "Coffee",',
  '    "category": "dining",',
  '    "merchant": "Starbucks",',
  '    "note": null,',
  '    "date": "2025-02-13",',
  '    "wallet_id": "uuid"',
  "  }",
  "}",
].join("\n");
