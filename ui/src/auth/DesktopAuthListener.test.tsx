// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter, useLocation } from "react-router";
import type { PennixHost } from "@/host/bridge";

const auth = {
  exchangeCodeForSession: vi.fn(async (_code: string) => ({ error: null as unknown })),
  verifyOtp: vi.fn(async () => ({ error: null as unknown })),
  setSession: vi.fn(async () => ({ error: null as unknown })),
  getSession: vi.fn(async () => ({ data: { session: null as unknown } })),
};
vi.mock("@/backend/client", () => ({ getSupabase: () => ({ auth }) }));

const { DesktopAuthListener } = await import("./DesktopAuthListener");

function Where() {
  const { pathname, search } = useLocation();
  return <output data-testid="where">{pathname + search}</output>;
}

function mount(path = "/fr/sign-in") {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <DesktopAuthListener />
      <Where />
    </MemoryRouter>,
  );
}

interface FakeHost extends PennixHost {
  emit(payload: unknown): void;
  unlistened: number;
  listening: number;
  /** How many subscriptions were in place each time the queue was asked for. */
  queueAsked: number[];
}

function fakeHost(
  startup: () => Promise<unknown>,
  listenDelay?: Promise<void>,
  queued: () => Promise<unknown> = async () => null,
): FakeHost {
  const handlers = new Set<(p: unknown) => void>();
  const host: FakeHost = {
    unlistened: 0,
    listening: 0,
    queueAsked: [],
    invoke: vi.fn(async (command: string) => {
      if (command === "get_startup_deeplink") return startup();
      if (command === "deepLink.getCurrent") {
        host.queueAsked.push(host.listening);
        return queued();
      }
      throw new Error("unexpected " + command);
    }),
    listen: vi.fn(async (event: string, handler: (p: unknown) => void) => {
      expect(event).toBe("deep-link://new-url");
      if (listenDelay) await listenDelay;
      handlers.add(handler);
      host.listening++;
      return () => {
        handlers.delete(handler);
        host.unlistened++;
      };
    }),
    emit: (payload) => handlers.forEach((h) => h(payload)),
  };
  window.pennixHost = host;
  return host;
}

const flush = () => act(async () => new Promise((r) => setTimeout(r, 0)));

beforeEach(() => {
  auth.exchangeCodeForSession.mockClear().mockImplementation(async () => ({ error: null }));
  auth.verifyOtp.mockClear();
  auth.getSession.mockClear().mockImplementation(async () => ({ data: { session: null } }));
});
afterEach(() => {
  cleanup();
  delete window.pennixHost;
});

describe("DesktopAuthListener", () => {
  it("handles the start-up link, then subscribes; a repeated link is exchanged once", async () => {
    const host = fakeHost(async () => ["pennix://auth/callback?code=one"]);
    mount("/fr/sign-in");
    await flush();
    expect(auth.exchangeCodeForSession).toHaveBeenCalledWith("one");
    expect(screen.getByTestId("where").textContent).toBe("/fr/account");
    expect(host.listening).toBe(1);

    await act(async () => host.emit(["pennix://auth/callback?code=one", "pennix://auth/callback?code=two"]));
    await flush();
    expect(auth.exchangeCodeForSession.mock.calls.map((c) => c[0])).toEqual(["one", "two"]);
  });

  it("after subscribing, takes the links that waited in the host while the page loaded", async () => {
    const host = fakeHost(
      async () => ["pennix://auth/callback?code=start"],
      undefined,
      async () => ["pennix://auth/callback?code=start", "pennix://auth/callback?code=waited"],
    );
    mount("/es/sign-in");
    await flush();
    // Asked once, with the subscription already in place, so nothing falls between the two.
    expect(host.queueAsked).toEqual([1]);
    expect(auth.exchangeCodeForSession.mock.calls.map((c) => c[0])).toEqual(["start", "waited"]);
    expect(screen.getByTestId("where").textContent).toBe("/es/account");
  });

  it("a failure to read the queue leaves the subscription working", async () => {
    const host = fakeHost(async () => null, undefined, async () => {
      throw new Error("refused");
    });
    mount();
    await flush();
    await act(async () => host.emit(["pennix://auth/callback?code=late"]));
    await flush();
    expect(auth.exchangeCodeForSession).toHaveBeenCalledWith("late");
  });

  it("handles start-up links one after another", async () => {
    const order: string[] = [];
    let release!: () => void;
    auth.exchangeCodeForSession.mockImplementation(async (code: string) => {
      order.push(`start ${code}`);
      if (code === "a") await new Promise<void>((r) => (release = r));
      order.push(`end ${code}`);
      return { error: null };
    });
    fakeHost(async () => ["pennix://auth/callback?code=a", "pennix://auth/callback?code=b"]);
    mount();
    await flush();
    expect(order).toEqual(["start a"]);
    release();
    await flush();
    expect(order).toEqual(["start a", "end a", "start b", "end b"]);
  });

  it("still subscribes when the start-up links cannot be read", async () => {
    const host = fakeHost(async () => {
      throw new Error("refused");
    });
    mount("/ar/sign-in");
    await flush();
    expect(host.listening).toBe(1);
    await act(async () => host.emit(["pennix://auth/callback?code=late"]));
    await flush();
    expect(screen.getByTestId("where").textContent).toBe("/ar/account");
  });

  it("ends a subscription that arrives after the listener stopped", async () => {
    let open!: () => void;
    const host = fakeHost(async () => null, new Promise<void>((r) => (open = r)));
    const view = mount();
    await flush();
    view.unmount();
    open();
    await flush();
    expect(host.unlistened).toBe(1);
  });

  it("ends its subscription when it stops", async () => {
    const host = fakeHost(async () => null);
    const view = mount();
    await flush();
    expect(host.listening).toBe(1);
    view.unmount();
    expect(host.unlistened).toBe(1);
  });

  it("a failed exchange logs and goes to the sign-in screen of the current locale", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    auth.exchangeCodeForSession.mockImplementation(async () => ({ error: new Error("invalid flow state") }));
    const host = fakeHost(async () => null);
    mount("/es/account/debts");
    await flush();
    await act(async () => host.emit(["pennix://auth/callback?code=bad"]));
    await flush();
    expect(screen.getByTestId("where").textContent).toBe("/es/sign-in?error=auth_failed");
    expect(errors).toHaveBeenCalledWith("[desktop-auth] callback failed:", expect.any(Error));
    errors.mockRestore();
  });

  it("a refused link leaves a signed-in user where they are", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    auth.getSession.mockImplementation(async () => ({ data: { session: { access_token: "a" } } }));
    const host = fakeHost(async () => null);
    mount("/es/account/debts");
    await flush();
    await act(async () => host.emit(["pennix://auth/callback?token_hash=abc&type=magiclink"]));
    await flush();
    expect(auth.verifyOtp).not.toHaveBeenCalled();
    expect(screen.getByTestId("where").textContent).toBe("/es/account/debts");
    expect(errors).toHaveBeenCalledWith("[desktop-auth] callback failed:", expect.any(Error));
    errors.mockRestore();
  });

  it("does nothing outside the desktop program", async () => {
    mount();
    await flush();
    expect(auth.exchangeCodeForSession).not.toHaveBeenCalled();
    expect(screen.getByTestId("where").textContent).toBe("/fr/sign-in");
  });
});
