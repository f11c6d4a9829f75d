// Addresses outside the program that the public pages link to, fixed at build time.
import { backendConfig } from "@/backend/config";

/** The phone app's store page. */
export const STORE_URL: string = import.meta.env.VITE_PENNIX_STORE_URL ?? "https://apps.apple.com/app/pennix";

/** Where support e-mail goes. */
export const SUPPORT_EMAIL: string = import.meta.env.VITE_PENNIX_SUPPORT_EMAIL ?? "support@pennix.app";

/** The support form posts here, on the page's own origin. */
export const SUPPORT_PATH = "/api/support";

const RELEASES_BUCKET = "pennix_releases";

/** The public download address of a desktop installer in the backend's release bucket. */
export function installerUrl(file: "Pennix_latest.dmg" | "Pennix_latest.exe"): string {
  const base = backendConfig().url.replace(/\/+$/, "");
  return `${base}/storage/v1/object/public/${RELEASES_BUCKET}/${file}`;
}
