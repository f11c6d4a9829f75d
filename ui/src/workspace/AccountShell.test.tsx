// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { QueryClient, useQueryClient } from "@tanstack/react-query";
import type { SessionState } from "@/auth/useSession";

// A session source the test drives.
let current: SessionState = { pending: true, session: null, user: null };
const subscribers = new Set<() => void>();
function setSession(next: SessionState) {
  current = next;
  act(() => subscribers.forEach((s) => s()));
}
vi.mock("@/auth/useSession", async () => {
  const { useSyncExternalStore } = await import("react");
  return {
    useSession: () =>
      useSyncExternalStore(
        (cb) => {
          subscribers.add(cb);
          return () => subscribers.delete(cb);
        },
        () => current,
      ),
  };
});
vi.mock("@/auth/session", () => ({ signOut: vi.fn(async () => undefined) }));

const { AccountShell } = await import("./AccountShell");
const { ThemeProvider } = await import("./ThemeProvider");
const { I18nProvider } = await import("@/i18n/I18nProvider");

const user = { id: "u1", email: "amina@example.com", user_metadata: {} };
const signedIn = { pending: false, session: { user } as never, user: user as never };

let seenClient: QueryClient | null = null;
function Screen() {
  seenClient = useQueryClient();
  return <p>screen content</p>;
}
function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function mount(path: string) {
  return render(
    <I18nProvider locale="es">
      <ThemeProvider>
        <MemoryRouter initialEntries={[path]}>
          <Routes>
            <Route path=":locale/account" element={<AccountShell />}>
              <Route path="debts" element={<Screen />} />
            </Route>
            <Route path="*" element={null} />
          </Routes>
          <Where />
        </MemoryRouter>
      </ThemeProvider>
    </I18nProvider>,
  );
}

afterEach(() => {
  cleanup();
  current = { pending: true, session: null, user: null };
  seenClient = null;
});

describe("workspace guard", () => {
  it("shows the skeleton while the session is unknown, then the screen", () => {
    mount("/es/account/debts");
    expect(screen.getByTestId("shell-skeleton")).toBeTruthy();
    expect(screen.queryByText("screen content")).toBeNull();
    setSession(signedIn);
    expect(screen.getByText("screen content")).toBeTruthy();
    expect(screen.queryByTestId("shell-skeleton")).toBeNull();
  });

  it("without a session goes to the sign-in screen of the same locale and draws nothing", () => {
    current = { pending: false, session: null, user: null };
    mount("/es/account/debts");
    expect(screen.getByTestId("where").textContent).toBe("/es/sign-in");
    expect(screen.queryByText("screen content")).toBeNull();
    expect(screen.queryByTestId("shell-skeleton")).toBeNull();
  });

  it("a session that ends removes the screen at once and discards the cache", () => {
    current = signedIn;
    mount("/es/account/debts");
    expect(screen.getByText("screen content")).toBeTruthy();
    const client = seenClient!;
    client.setQueryData(["expenses"], ["row"]);
    setSession({ pending: false, session: null, user: null });
    expect(screen.queryByText("screen content")).toBeNull();
    expect(client.getQueryData(["expenses"])).toBeUndefined();
    expect(screen.getByTestId("where").textContent).toBe("/es/sign-in");
  });

  it("entering again starts with a new, empty cache", () => {
    current = signedIn;
    const first = mount("/es/account/debts");
    const firstClient = seenClient!;
    firstClient.setQueryData(["debts"], ["row"]);
    first.unmount();
    mount("/es/account/debts");
    expect(seenClient).not.toBe(firstClient);
    expect(seenClient!.getQueryData(["debts"])).toBeUndefined();
  });
});
