import { describe, expect, it } from "vitest";
import { avatarLetter, displayName, type DisplayUser } from "./userDisplay";

describe("display name and avatar", () => {
  it.each<[string, DisplayUser | null, string, string]>([
    ["name first", { email: "amina@example.com", user_metadata: { name: "Amina", full_name: "Amina B." } }, "Amina", "A"],
    ["then full name", { email: "amina@example.com", user_metadata: { full_name: "Amina Benali" } }, "Amina Benali", "A"],
    ["empty name falls through", { email: "amina@example.com", user_metadata: { name: "", full_name: "Amina B." } }, "Amina B.", "A"],
    ["else the part before @", { email: "john.doe@example.com", user_metadata: {} }, "john.doe", "J"],
    ["first @ only", { email: "a@b@example.com" }, "a", "A"],
    ["no metadata", { email: "zoe@example.com", user_metadata: null }, "zoe", "Z"],
    ["no e-mail", { user_metadata: {} }, "", "U"],
    ["empty e-mail", { email: "" }, "", "U"],
    ["no user", null, "", "U"],
    ["letter is upper-cased, not the name", { email: "élodie@example.com", user_metadata: { name: "Élodie" } }, "Élodie", "É"],
  ])("%s", (_n, user, name, letter) => {
    expect(displayName(user)).toBe(name);
    expect(avatarLetter(user)).toBe(letter);
  });
});
