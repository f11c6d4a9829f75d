// How the user menu names the signed-in user.
export interface DisplayUser {
  email?: string | null;
  user_metadata?: { name?: unknown; full_name?: unknown } | null;
}

function text(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

export function displayName(user: DisplayUser | null | undefined): string {
  const meta = user?.user_metadata ?? {};
  const email = user?.email ?? "";
  return text(meta.name) ?? text(meta.full_name) ?? email.split("@")[0];
}

export function avatarLetter(user: DisplayUser | null | undefined): string {
  const email = user?.email ?? "";
  // Array.from keeps a letter outside the basic plane whole.
  const first = Array.from(email)[0];
  return first ? first.toUpperCase() : "U";
}
