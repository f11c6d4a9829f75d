// The real desktop program under Xvfb, as the desktop tests drive it: a window process with its
// output collected, a fresh user account on the computer for each run, and screenshots.
import { spawn, execFileSync, type ChildProcess } from "node:child_process";
import { connect } from "node:net";
import { existsSync, mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { repoRoot, startBackend, type RunningBackend } from "../fixtures/backend";

/**
 * The desktop tests run `pennix-test`: the program built with the test harness's settings (a page
 * script, and the backend's address from PENNIX_TEST_BACKEND_URL, so each test's backend takes any
 * free port and the tests run beside a `make run` that holds 127.0.0.1:54321).
 */
export const pennix = process.env.PENNIX_BIN ?? resolve(repoRoot, process.env.BUILD ?? "build", "host", "pennix-test");
const shots = resolve(import.meta.dirname, "..", "test-results", "desktop-output", "screens");

/** Whether something already listens on the port (connections lingering in TIME-WAIT do not count). */
export function portIsFree(port: number): Promise<boolean> {
  return new Promise((done) => {
    const socket = connect({ port, host: "127.0.0.1" });
    socket.setTimeout(3000);
    socket.once("connect", () => {
      socket.destroy();
      done(false);
    });
    socket.once("timeout", () => {
      socket.destroy();
      done(false);
    });
    socket.once("error", () => done(true));
  });
}

/**
 * Page-script source of `fillSignIn(email)`, for the page scripts the desktop tests give the
 * window: on the sign-in screen it types the address into the form as a user would and, once the
 * form accepts it, submits; it answers whether it submitted.
 */
export const FILL_SIGN_IN = `function fillSignIn(email) {
  const input = document.querySelector('input[type="email"]');
  const button = document.querySelector('form button[type="submit"]');
  if (!input || !button) return false;
  if (input.value !== email) {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, email);
    input.dispatchEvent(new Event("input", { bubbles: true }));
    return false;
  }
  if (button.disabled) return false;
  button.click();
  return true;
}`;

export class Window {
  output = "";
  readonly process: ChildProcess;
  constructor(env: NodeJS.ProcessEnv, args: string[] = [], executable = pennix) {
    this.process = spawn(executable, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    this.process.stdout!.on("data", (c: Buffer) => (this.output += c.toString()));
    this.process.stderr!.on("data", (c: Buffer) => (this.output += c.toString()));
  }
  async waitFor(text: string, timeoutMs = 60_000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    while (!this.output.includes(text)) {
      if (!this.running) throw new Error(`pennix exited (${this.process.exitCode}) before "${text}":\n${this.output}`);
      if (Date.now() > deadline) throw new Error(`no "${text}" within ${timeoutMs} ms:\n${this.output}`);
      await new Promise((r) => setTimeout(r, 200));
    }
  }
  get running(): boolean {
    return this.process.exitCode === null && this.process.signalCode === null;
  }
  async exit(timeoutMs = 30_000): Promise<number | null> {
    if (!this.running) return this.process.exitCode;
    return new Promise((done) => {
      const timer = setTimeout(() => {
        this.process.kill("SIGKILL");
      }, timeoutMs);
      this.process.once("exit", (code) => {
        clearTimeout(timer);
        done(code);
      });
    });
  }
  async close(): Promise<void> {
    if (this.running) this.process.kill("SIGTERM");
    await this.exit(10_000);
  }
}

/**
 * The backend of one desktop test file: the window must be built and a display there; the fixtures
 * (outbox, sign-in links) and the windows started afterwards use this backend.
 */
export async function startDesktopBackend(): Promise<RunningBackend> {
  if (!existsSync(pennix)) throw new Error(`pennix-test not built: ${pennix}`);
  if (!process.env.DISPLAY) throw new Error("no DISPLAY: run under xvfb-run");
  const backend = await startBackend();
  process.env.PENNIX_E2E_BACKEND_URL = backend.url;
  process.env.PENNIX_E2E_OWNER_COOKIE = backend.ownerCookie;
  return backend;
}

export async function screenshot(name: string): Promise<string> {
  mkdirSync(shots, { recursive: true });
  await new Promise((r) => setTimeout(r, 1000)); // let the window paint its last frame
  const file = join(shots, `${name}.png`);
  execFileSync("import", ["-window", "root", file], { timeout: 30_000 });
  return file;
}

/** A fresh user account on the computer: its own home, web storage and instance socket. */
export function freshUser(homes: string[]): { env: NodeJS.ProcessEnv; scriptFile: string; home: string } {
  const home = mkdtempSync(join(tmpdir(), "pennix-desktop-"));
  homes.push(home);
  const runtime = join(home, "runtime");
  mkdirSync(runtime, { mode: 0o700 });
  const scriptFile = join(home, "user-script.js");
  const env: NodeJS.ProcessEnv = {
    PATH: process.env.PATH,
    DISPLAY: process.env.DISPLAY,
    XAUTHORITY: process.env.XAUTHORITY,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_STATE_HOME: join(home, "state"),
    XDG_RUNTIME_DIR: runtime,
    DBUS_SESSION_BUS_ADDRESS: "disabled:",
    LIBGL_ALWAYS_SOFTWARE: "1",
    // Xvfb has no GPU buffers to share: without these the window paints nothing capturable.
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    PENNIX_TEST_USER_SCRIPT: scriptFile,
    // The backend this test file started (fixtures/backend.ts), wherever it listens.
    ...(process.env.PENNIX_E2E_BACKEND_URL ? { PENNIX_TEST_BACKEND_URL: process.env.PENNIX_E2E_BACKEND_URL } : {}),
  };
  return { env, scriptFile, home };
}


/** Page-side code for the user scripts: waits until the voice panel has answered (review, or
 * ready again with an error) and reads what its review shows, field by field. */
export const READ_REVIEW = `async function readReview() {
    const panel = () => document.querySelector('[data-testid="voice-recorder"]');
    while (!["review", "ready"].includes(panel().dataset.phase) || panel().querySelector(".animate-spin"))
      await new Promise((r) => setTimeout(r, 100));
    const error = document.querySelector('[data-testid="voice-error"]');
    const items = [...document.querySelectorAll('[data-testid="voice-item"]')].map((card) =>
      Object.fromEntries([...card.querySelectorAll("label[for]")].map((l) => [l.textContent.trim(), document.getElementById(l.htmlFor)?.value])),
    );
    return {
      phase: panel().dataset.phase,
      error: error ? error.textContent : null,
      transcript: document.querySelector('[data-testid="voice-transcript"]')?.textContent ?? null,
      items,
    };
  }`;

/** The value a user script logged as "[e2e] <tag> <json>", the first time. */
export function report(window: Window, tag: string) {
  const line = window.output.split("\n").find((l) => l.includes(`[e2e] ${tag} `));
  return line ? JSON.parse(line.slice(line.indexOf(`[e2e] ${tag} `) + `[e2e] ${tag} `.length)) : undefined;
}
