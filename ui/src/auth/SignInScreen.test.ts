import { describe, expect, it } from "vitest";
import { localOutboxUrl, signInErrorKey } from "./SignInScreen";

describe("error parameter of the sign-in address", () => {
  it.each([
    ["link_expired", "errorLinkExpired"],
    ["auth_failed", "errorAuthFailed"],
    ["", "errorAuthFailed"],
    ["LINK_EXPIRED", "errorAuthFailed"],
  ])("%s → %s", (value, key) => {
    expect(signInErrorKey(value)).toBe(key);
  });
});

describe("where a local backend's sign-in e-mails are", () => {
  it.each([
    ["http://127.0.0.1:54321", "http://127.0.0.1:54321/_mail"],
    ["http://localhost:8000/", "http://localhost:8000/_mail"],
    ["https://abcd.supabase.co", null],
    ["http://example.com:54321", null],
    ["not a url", null],
  ])("%s → %s", (backend, expected) => {
    expect(localOutboxUrl(backend)).toBe(expected);
  });
});
