// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { checkForUpdates, downloadPercent, formatSize, notesToItems, type DownloadEvent } from "./updates";

type Listener = (payload: unknown) => void;

function hostDouble(answers: Record<string, (args: unknown, emit: (payload: unknown) => void) => unknown>) {
  const listeners = new Set<Listener>();
  const emit = (payload: unknown) => listeners.forEach((l) => l(payload));
  const invoke = vi.fn(async (command: string, args?: unknown) => {
    const answer = answers[command];
    if (!answer) throw new Error(`unexpected ${command}`);
    return answer(args, emit);
  });
  window.pennixHost = {
    invoke,
    listen: async (_event, handler) => {
      listeners.add(handler);
      return () => listeners.delete(handler);
    },
  };
  return { invoke, listeners };
}

afterEach(() => {
  delete window.pennixHost;
  vi.restoreAllMocks();
});

describe("release notes to list items", () => {
  it.each([
    ["- first\n\n* second", ["first", "second"]],
    ["  -   spaced  \r\n*\n-\n  plain line ", ["spaced", "plain line"]],
    ["--double", ["-double"]],
    ["", []],
    [undefined, []],
  ])("%j", (notes, items) => {
    expect(notesToItems(notes)).toEqual(items);
  });
});

describe("percentage and size text", () => {
  it.each([
    [0, null, 0],
    [500, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [5, 4, 100],
  ])("%d of %s → %d %%", (done, total, percent) => {
    expect(downloadPercent(done, total)).toBe(percent);
  });

  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1075, "1 KB"],
    [1536, "1.5 KB"],
    [1048576, "1 MB"],
    [5 * 1024 ** 3, "5 GB"],
    [3 * 1024 ** 4, "3072 GB"],
  ])("%d bytes → %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe("checkForUpdates", () => {
  it("finds nothing outside the desktop program", async () => {
    expect(await checkForUpdates()).toEqual({ available: false });
  });

  it("reports no update", async () => {
    hostDouble({ "update.check": () => null });
    expect(await checkForUpdates()).toEqual({ available: false });
  });

  it("turns a failure into no update with the cause's message", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    hostDouble({
      "update.check": () => {
        throw new Error("Could not fetch a valid release JSON from the remote");
      },
    });
    expect(await checkForUpdates()).toEqual({
      available: false,
      error: "Could not fetch a valid release JSON from the remote",
    });
    expect(log.mock.calls[0][0]).toBe("[updater] check failed:");
  });

  it("downloads through the host and passes only its own progress events on", async () => {
    const { invoke, listeners } = hostDouble({
      "update.check": () => ({ rid: "7", version: "0.2.0", body: "- faster" }),
      "update.downloadAndInstall": (args, emit) => {
        const { channel } = args as { channel: string };
        emit({ channel: "someone-else", event: "Progress", data: { chunkLength: 99 } });
        emit({ channel, event: "Started", data: { contentLength: 10 } });
        emit({ channel, event: "Progress", data: { chunkLength: 4 } });
        emit({ channel, event: "Progress", data: { chunkLength: 6 } });
        emit({ channel, event: "Finished" });
        return null;
      },
    });
    const result = await checkForUpdates();
    if (!result.available) throw new Error("expected an update");
    expect(result.update.version).toBe("0.2.0");
    expect(result.update.body).toBe("- faster");
    const events: DownloadEvent[] = [];
    await result.update.download((e) => events.push(e));
    expect(events.map((e) => e.event)).toEqual(["Started", "Progress", "Progress", "Finished"]);
    expect(invoke).toHaveBeenLastCalledWith("update.downloadAndInstall", expect.objectContaining({ rid: "7" }));
    expect(listeners.size).toBe(0); // unsubscribed afterwards
  });

  it("passes a failed download to the caller", async () => {
    hostDouble({
      "update.check": () => ({ rid: "1", version: "0.2.0" }),
      "update.downloadAndInstall": () => {
        throw new Error("the update signature does not match the download");
      },
    });
    const result = await checkForUpdates();
    if (!result.available) throw new Error("expected an update");
    await expect(result.update.download(() => undefined)).rejects.toThrow("does not match");
  });
});
