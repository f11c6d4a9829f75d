// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DownloadEvent, Update, UpdateCheck } from "./updates";

const check = vi.fn<() => Promise<UpdateCheck>>();
const toastCalls: Array<[string, string, unknown]> = [];
vi.mock("./updates", async (original) => ({
  ...(await original<typeof import("./updates")>()),
  checkForUpdates: () => check(),
}));
vi.mock("sonner", () => {
  const record = (kind: string) => (text: string, options?: unknown) => {
    toastCalls.push([kind, text, options]);
  };
  return {
    toast: Object.assign(record("default"), {
      loading: record("loading"),
      success: record("success"),
      error: record("error"),
      dismiss: (id: string) => toastCalls.push(["dismiss", id, undefined]),
    }),
  };
});
const restart = vi.fn(async () => undefined);
vi.mock("./utils", () => ({ restartApp: () => restart() }));

const { UpdateNotification, CHECK_UPDATES_EVENT, UPDATE_CHECK_INTERVAL_MS } = await import("./UpdateNotification");
const { I18nProvider } = await import("@/i18n/I18nProvider");

function update(version: string, download: Update["download"] = async () => undefined, body?: string): UpdateCheck {
  return { available: true, update: { version, download, ...(body ? { body } : {}) } };
}

async function mount() {
  render(
    <I18nProvider locale="en">
      <UpdateNotification />
    </I18nProvider>,
  );
  await act(async () => undefined);
}

const manualCheck = async () => {
  await act(async () => {
    window.dispatchEvent(new Event(CHECK_UPDATES_EVENT));
  });
};
const hourPasses = async () => {
  await act(async () => {
    vi.advanceTimersByTime(UPDATE_CHECK_INTERVAL_MS);
  });
};
const dialog = () => screen.queryByTestId("update-dialog");

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  toastCalls.length = 0;
  check.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("UpdateNotification checks", () => {
  it("opens for a found update, lists the notes, and does not reopen for the same version", async () => {
    check.mockResolvedValue(update("0.2.0", undefined, "- One\n\n* Two"));
    await mount();
    expect(dialog()).not.toBeNull();
    expect(screen.getByText("Version 0.2.0 is ready to install")).toBeTruthy();
    expect([...screen.getByTestId("update-notes").querySelectorAll("li")].map((li) => li.textContent)).toEqual([
      "One",
      "Two",
    ]);
    expect(toastCalls).toEqual([]); // automatic checks are silent

    fireEvent.click(screen.getByText("Later"));
    expect(dialog()).toBeNull();
    await hourPasses();
    expect(check).toHaveBeenCalledTimes(2);
    expect(dialog()).toBeNull(); // the version put off stays put off

    check.mockResolvedValue(update("0.3.0"));
    await hourPasses();
    expect(screen.getByText("Version 0.3.0 is ready to install")).toBeTruthy();
  });

  it("a manual check reopens the stored version and reports through one notification", async () => {
    check.mockResolvedValue(update("0.2.0"));
    await mount();
    fireEvent.click(screen.getByText("Later"));
    await manualCheck();
    expect(dialog()).not.toBeNull();
    expect(toastCalls).toEqual([
      ["loading", "Checking for updates…", { id: "update-check" }],
      ["dismiss", "update-check", undefined],
    ]);
  });

  it.each([
    [{ available: false } as UpdateCheck, ["success", "Pennix is up to date"]],
    [{ available: false, error: "offline" } as UpdateCheck, ["error", "Unable to check for updates"]],
  ])("manual check without an update: %j", async (result, [kind, text]) => {
    check.mockResolvedValue(result);
    await mount();
    await manualCheck();
    expect(toastCalls.at(-1)).toEqual([kind, text, { id: "update-check" }]);
    expect(dialog()).toBeNull();
  });
});

describe("UpdateNotification download", () => {
  it("shows progress with sizes, refuses to close while downloading, then offers the restart", async () => {
    let finish: () => void = () => undefined;
    let emit: (e: DownloadEvent) => void = () => undefined;
    const download = vi.fn(
      (onEvent: (e: DownloadEvent) => void) =>
        new Promise<void>((resolve) => {
          emit = onEvent;
          finish = resolve;
        }),
    );
    check.mockResolvedValue(update("0.2.0", download));
    await mount();
    fireEvent.click(screen.getByText("Update now"));
    await act(async () => emit({ event: "Started", data: { contentLength: 2 * 1048576 } }));
    expect(screen.getByTestId("update-progress").textContent).toContain("Downloading… 0%");
    await act(async () => emit({ event: "Progress", data: { chunkLength: 1048576 } }));
    expect(screen.getByTestId("update-progress").textContent).toBe("Downloading… 50% — 1 MB / 2 MB");
    fireEvent.keyDown(dialog()!, { key: "Escape" });
    expect(dialog()).not.toBeNull();
    await act(async () => {
      emit({ event: "Progress", data: { chunkLength: 1048576 } });
      emit({ event: "Finished" });
      finish();
    });
    expect(screen.getByText("Update installed. Restart Pennix to apply it.")).toBeTruthy();
    fireEvent.click(screen.getByText("Restart now"));
    expect(restart).toHaveBeenCalled();
  });

  it("an unknown size shows 0 % and no size text", async () => {
    let emit: (e: DownloadEvent) => void = () => undefined;
    check.mockResolvedValue(
      update("0.2.0", (onEvent) => {
        emit = onEvent;
        return new Promise(() => undefined);
      }),
    );
    await mount();
    fireEvent.click(screen.getByText("Update now"));
    await act(async () => {
      emit({ event: "Started", data: { contentLength: null } });
      emit({ event: "Progress", data: { chunkLength: 5000 } });
    });
    expect(screen.getByTestId("update-progress").textContent).toBe("Downloading… 0%");
  });

  it("a refused signature after Finished shows the error with Retry and notifies", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const download = vi.fn(async (onEvent: (e: DownloadEvent) => void) => {
      onEvent({ event: "Started", data: { contentLength: 1 } });
      onEvent({ event: "Progress", data: { chunkLength: 1 } });
      onEvent({ event: "Finished" });
      throw new Error("the update signature does not match the download");
    });
    check.mockResolvedValue(update("0.2.0", download));
    await mount();
    await act(async () => fireEvent.click(screen.getByText("Update now")));
    expect(screen.getByTestId("update-error").textContent).toBe("the update signature does not match the download");
    expect(screen.queryByText("Update installed. Restart Pennix to apply it.")).toBeNull();
    expect(toastCalls.at(-1)).toEqual(["error", "Update download failed", undefined]);
    expect(log.mock.calls[0][0]).toBe("[updater] install failed:");
    await act(async () => fireEvent.click(screen.getByText("Retry")));
    expect(download).toHaveBeenCalledTimes(2);
    log.mockRestore();
  });
});
