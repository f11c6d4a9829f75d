// Theme preference: `light`, `dark` or `system`, stored in local storage under `theme`.
// The same resolution runs as an inline script in every page before first paint.
export type ThemePreference = "light" | "dark" | "system";
export type ResolvedTheme = "light" | "dark";

export const THEME_STORAGE_KEY = "theme";
export const DARK_QUERY = "(prefers-color-scheme: dark)";

export function readThemePreference(storage: Pick<Storage, "getItem"> | null): ThemePreference {
  let value: string | null = null;
  try {
    value = storage?.getItem(THEME_STORAGE_KEY) ?? null;
  } catch {
    value = null;
  }
  return value === "light" || value === "dark" || value === "system" ? value : "system";
}

export function resolveTheme(preference: ThemePreference, systemDark: boolean): ResolvedTheme {
  if (preference === "system") return systemDark ? "dark" : "light";
  return preference;
}

export function applyTheme(root: HTMLElement, theme: ResolvedTheme): void {
  root.classList.remove("light", "dark");
  root.classList.add(theme);
  root.style.colorScheme = theme;
}

/** The inline script placed in every page's head so the first frame has the right colours. */
export const themeBootScript =
  `(function(){try{var p=localStorage.getItem("${THEME_STORAGE_KEY}");` +
  `if(p!=="light"&&p!=="dark")p=matchMedia("${DARK_QUERY}").matches?"dark":"light";` +
  `var r=document.documentElement;r.classList.remove("light","dark");r.classList.add(p);r.style.colorScheme=p}catch(e){}})()`;
