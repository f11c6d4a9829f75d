// Updates from the host's update service: the check, the download with its progress events, and
// the small rules the update dialog shows them with.
import { hostBridge } from "./bridge";

export const CHECK_COMMAND = "update.check";
export const DOWNLOAD_AND_INSTALL_COMMAND = "update.downloadAndInstall";
export const PROGRESS_EVENT = "update://download-progress";
export const CHECK_FAILED_TEXT = "Update check failed";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface Update {
  version: string;
  body?: string;
  download(onEvent: (event: DownloadEvent) => void): Promise<void>;
}

export type UpdateCheck = { available: false; error?: string } | { available: true; update: Update };

interface FoundByHost {
  rid: string;
  version: string;
  body?: string | null;
}

function isFound(value: unknown): value is FoundByHost {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return typeof v.rid === "string" && typeof v.version === "string";
}

let nextChannel = 1;

/** Asks the host's update service whether a newer release exists. Never fails. */
export async function checkForUpdates(): Promise<UpdateCheck> {
  const host = hostBridge();
  if (!host) return { available: false };
  try {
    const found = await host.invoke(CHECK_COMMAND);
    if (found === null || found === undefined) return { available: false };
    if (!isFound(found)) throw new Error("unexpected answer from the update service");
    const update: Update = {
      version: found.version,
      ...(typeof found.body === "string" ? { body: found.body } : {}),
      async download(onEvent) {
        const channel = `download-${Date.now()}-${nextChannel++}`;
        const unlisten = await host.listen(PROGRESS_EVENT, (payload) => {
          const p = payload as { channel?: unknown; event?: unknown; data?: unknown };
          if (p?.channel !== channel) return;
          if (p.event === "Started" || p.event === "Progress" || p.event === "Finished")
            onEvent({ event: p.event, data: p.data } as DownloadEvent);
        });
        try {
          await host.invoke(DOWNLOAD_AND_INSTALL_COMMAND, { rid: found.rid, channel });
        } finally {
          unlisten();
        }
      },
    };
    return { available: true, update };
  } catch (cause) {
    console.error("[updater] check failed:", cause);
    const message = cause instanceof Error && cause.message ? cause.message : CHECK_FAILED_TEXT;
    return { available: false, error: message };
  }
}

/** Release notes as list items: one per non-blank line, without a leading "-" or "*". */
export function notesToItems(notes: string | undefined | null): string[] {
  if (!notes) return [];
  const items: string[] = [];
  for (const line of notes.split(/\r\n|\r|\n/)) {
    if (line.trim() === "") continue;
    const item = line.trim().replace(/^[-*]\s*/, "").trim();
    if (item !== "") items.push(item);
  }
  return items;
}

/** Whole percentage of a download, 0 while the total is unknown, never above 100. */
export function downloadPercent(downloaded: number, total: number | null): number {
  if (!total) return 0;
  return Math.min(100, Math.round((downloaded / total) * 100));
}

const UNITS = ["B", "KB", "MB", "GB"] as const;

/** 1536 → "1.5 KB", 1048576 → "1 MB", 1075 → "1 KB", 0 → "0 B". */
export function formatSize(bytes: number): string {
  if (bytes <= 0) return "0 B";
  let unit = 0;
  while (unit < UNITS.length - 1 && bytes >= 1024 ** (unit + 1)) unit++;
  const value = Math.round((bytes / 1024 ** unit) * 10) / 10;
  return `${value} ${UNITS[unit]}`;
}
