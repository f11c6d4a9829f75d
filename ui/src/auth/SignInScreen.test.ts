import { describe, expect, it } from "vitest";
import { signInErrorKey } from "./SignInScreen";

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
