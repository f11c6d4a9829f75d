import { describe, expect, it } from "vitest";
import { checkWebhookUrl, fieldValue, PAYLOAD_EXAMPLE } from "./webhook";

describe("webhook address check", () => {
  it.each([
    ["a plain https address", "https://hooks.example.com/pennix", "ok"],
    ["with port, query and fragment", "https://127.0.0.1:8443/in?x=1#y", "ok"],
    ["plain http", "http://hooks.example.com/pennix", "httpsRequired"],
    ["scheme in capitals", "HTTPS://hooks.example.com/pennix", "httpsRequired"],
    ["scheme partly in capitals", "Https://hooks.example.com", "httpsRequired"],
    ["the prefix alone", "https://", "httpsRequired"],
    ["a leading blank", " https://hooks.example.com", "httpsRequired"],
    ["a trailing blank the parser accepts", "https://hooks.example.com/pennix ", "ok"],
    ["empty", "", "httpsRequired"],
    ["one slash short", "https:/hooks.example.com", "httpsRequired"],
    ["an unclosed IPv6 host", "https://[::1/hook", "httpsRequired"],
    ["an empty host with a port", "https://:8443/hook", "httpsRequired"],
    ["an invalid port", "https://hooks.example.com:99999/", "httpsRequired"],
    ["another scheme", "ftp://hooks.example.com", "httpsRequired"],
    ["an internationalised host", "https://مثال.example/hook", "ok"],
  ] as const)("%s: %j", (_name, value, expected) => {
    expect(checkWebhookUrl(value)).toBe(expected);
  });
});

describe("field value", () => {
  it.each([
    ["nothing typed shows the stored address", null, "https://a.example", "https://a.example"],
    ["nothing typed and nothing stored", null, null, ""],
    ["typed text wins", "https://b", "https://a.example", "https://b"],
    ["an emptied field stays empty", "", "https://a.example", ""],
  ] as const)("%s", (_name, edited, stored, expected) => {
    expect(fieldValue(edited, stored)).toBe(expected);
  });
});

describe("documented notification", () => {
  it("is the example object, two-space indented, members in the documented order", () => {
    const lines = PAYLOAD_EXAMPLE.split("\n");
    expect(lines[0]).toBe("{");
    expect(lines.at(-1)).toBe("}");
    const members = lines.filter((l) => l.includes(":")).map((l) => [l.indexOf('"'), /"([a-z_]+)":/.exec(l)![1]]);
    expect(members).toEqual([
      [2, "event"],
      [2, "timestamp"],
      [2, "data"],
      [4, "id"],
      [4, "amount"],
      [4, "currency"],
      [4, "item"],
      [4, "category"],
      [4, "merchant"],
      [4, "note"],
      [4, "date"],
      [4, "wallet_id"],
    ]);
    expect(PAYLOAD_EXAMPLE).toContain('"amount": 12.50,');
    expect(PAYLOAD_EXAMPLE).toContain('"note": null,');
    expect(JSON.parse(PAYLOAD_EXAMPLE)).toEqual({
      event: "expense.created",
      timestamp: "2025-02-13T10:30:00Z",
      data: { id: "uuid", amount: 12.5, currency: "EUR", item: "Coffee", category: "dining", merchant: "Starbucks", note: null, date: "2025-02-13", wallet_id: "uuid" },
    });
  });
});
