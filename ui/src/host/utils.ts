// The host utility module: the interface's way to the host's own facilities.
import { hostBridge } from "./bridge";

/** Host command that reports the application version. */
export const APP_VERSION_COMMAND = "app.version";
export const OPEN_EXTERNAL_COMMAND = "openExternal.open";

/** The version reported by the host, or null outside the desktop program or on any failure. */
export async function getAppVersion(): Promise<string | null> {
  const host = hostBridge();
  if (!host) return null;
  try {
    const value = await host.invoke(APP_VERSION_COMMAND);
    return typeof value === "string" && value !== "" ? value : null;
  } catch {
    return null;
  }
}

/**
 * Opens `url` with the system's default handler. A refusal reaches the caller as an error.
 * Outside the desktop program the address opens in a new browser window.
 */
export async function openExternal(url: string): Promise<void> {
  const host = hostBridge();
  if (!host) {
    const opened = window.open(url, "_blank", "noopener,noreferrer");
    // With "noopener" browsers return null even on success, so only a thrown error counts.
    void opened;
    return;
  }
  await host.invoke(OPEN_EXTERNAL_COMMAND, { url });
}

export const RESTART_COMMAND = "process.restart";

/** Restarts the program through the host's process service (nothing outside the desktop). */
export async function restartApp(): Promise<void> {
  const host = hostBridge();
  if (!host) return;
  await host.invoke(RESTART_COMMAND);
}

export const SET_LOCALE_COMMAND = "locale.set";

/**
 * Tells the host the interface language the user chose, so the next start opens in it. Nothing
 * happens outside the desktop program; a refusal reaches the caller as an error.
 */
export async function rememberLocale(locale: string): Promise<void> {
  const host = hostBridge();
  if (!host) return;
  await host.invoke(SET_LOCALE_COMMAND, { locale });
}
