// The real desktop program under Xvfb: it asks for a sign-in link on its sign-in screen, the
// pennix: address from the outbox is opened the way the operating system does (a second start
// with the address, handed to the running window), and the window lands on Home signed in.
// A first start with such an address (no window running) lands there too.
// The packaged interface is compiled against 127.0.0.1:54321, so the backend runs there.
import { spawn, execFileSync, type ChildProcess } from "node:child_process";
import { connect } from "node:net";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { expect, test } from "@playwright/test";
import { repoRoot, startBackend, type RunningBackend } from "../fixtures/backend";
import { resolveMagicLink, waitForMagicLink, outbox } from "../fixtures";

const PORT = 54321;
const pennix = process.env.PENNIX_BIN ?? resolve(repoRoot, process.env.BUILD ?? "build", "host", "pennix");
const shots = resolve(import.meta.dirname, "..", "test-results", "desktop-output", "screens");

/** Whether something already listens on the port (connections lingering in TIME-WAIT do not count). */
function portIsFree(port: number): Promise<boolean> {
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

/** A page script for the window: reports the route and, when asked, requests a link for `email`. */
function userScript(email: string, request: boolean, locale = "en"): string {
  return `(() => {
  const EMAIL = ${JSON.stringify(email)};
  const REQUEST = ${request};
  const LOCALE = ${JSON.stringify(locale)};
  let last = "";
  let submitted = false;
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  setInterval(() => {
    if (location.pathname !== last) { last = location.pathname; console.log("[e2e] route " + last); }
    if (REQUEST && LOCALE !== "en" && location.pathname.startsWith("/en/")) { location.replace("/" + LOCALE + "/sign-in/"); return; }
    if (REQUEST && !submitted && location.pathname.startsWith("/" + LOCALE + "/sign-in")) {
      const input = document.querySelector('input[type="email"]');
      const button = document.querySelector('form button[type="submit"]');
      if (input && button) {
        if (input.value !== EMAIL) { setValue.call(input, EMAIL); input.dispatchEvent(new Event("input", { bubbles: true })); }
        else if (!button.disabled) { submitted = true; button.click(); }
      }
    }
    if (document.querySelector('[data-testid="sign-in-card"] svg.lucide-mail')) console.log("[e2e] link requested for " + EMAIL);
    const menu = document.querySelector('[data-testid="user-menu"]');
    if (menu && menu.textContent.includes(EMAIL)) console.log("[e2e] signed in as " + EMAIL + " on " + location.pathname);
  }, 250);
})();`;
}

class Window {
  output = "";
  readonly process: ChildProcess;
  constructor(env: NodeJS.ProcessEnv, args: string[] = []) {
    this.process = spawn(pennix, args, { env, stdio: ["ignore", "pipe", "pipe"] });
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

async function screenshot(name: string): Promise<string> {
  mkdirSync(shots, { recursive: true });
  await new Promise((r) => setTimeout(r, 1000)); // let the window paint its last frame
  const file = join(shots, `${name}.png`);
  execFileSync("import", ["-window", "root", file], { timeout: 30_000 });
  return file;
}

test.describe.configure({ mode: "serial" });

let backend: RunningBackend;
const homes: string[] = [];
const windows: Window[] = [];

/** A fresh user account on the computer: its own home, web storage and instance socket. */
function freshUser(): { env: NodeJS.ProcessEnv; scriptFile: string } {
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
  };
  return { env, scriptFile };
}

test.beforeAll(async () => {
  if (!existsSync(pennix)) throw new Error(`pennix not built: ${pennix}`);
  if (!process.env.DISPLAY) throw new Error("no DISPLAY: run under xvfb-run");
  if (!(await portIsFree(PORT))) {
    throw new Error(`port ${PORT} is taken (is "make run" or another backend running?); the desktop test needs it`);
  }
  backend = await startBackend(PORT);
  process.env.PENNIX_E2E_BACKEND_URL = backend.url;
});

test.afterAll(async () => {
  for (const w of windows) await w.close();
  await backend?.stop();
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

test("a link opened while the window runs is handed to it and signs it in", async () => {
  const email = `desktop-${Date.now().toString(36)}@example.com`;
  const { env, scriptFile } = freshUser();
  writeFileSync(scriptFile, userScript(email, true));
  const known = new Set((await outbox()).map((m) => m.id));

  const main = new Window(env);
  windows.push(main);
  await main.waitFor("[e2e] route /en/sign-in/");
  await main.waitFor(`[e2e] link requested for ${email}`);
  await screenshot("1-link-requested");

  const address = await resolveMagicLink(await waitForMagicLink(email, known, 30_000));
  expect(address).toMatch(/^pennix:\/\/auth\/callback\?code=/);

  // The operating system starts the program again with the address as its only argument.
  const second = new Window(env, [address]);
  expect(await second.exit(30_000)).toBe(0);

  await main.waitFor("deep link handed over");
  await main.waitFor(`[e2e] signed in as ${email} on /en/account`);
  const shot = await screenshot("2-signed-in-by-hand-over");
  test.info().attachments.push({ name: "window", path: shot, contentType: "image/png" });
  await main.close();
});

test("a first start with the address lands on Home signed in", async () => {
  const email = `desktop-first-${Date.now().toString(36)}@example.com`;
  const { env, scriptFile } = freshUser();
  writeFileSync(scriptFile, userScript(email, true));
  const known = new Set((await outbox()).map((m) => m.id));

  // The link is asked for by one run of the program, which then ends.
  const asking = new Window(env);
  windows.push(asking);
  await asking.waitFor(`[e2e] link requested for ${email}`);
  // Give the web view time to write its storage to disk before the window goes.
  await new Promise((r) => setTimeout(r, 3000));
  await asking.close();

  const address = await resolveMagicLink(await waitForMagicLink(email, known, 30_000));
  writeFileSync(scriptFile, userScript(email, false));
  const first = new Window(env, [address]);
  windows.push(first);
  await first.waitFor(`[e2e] signed in as ${email} on /en/account`);
  const shot = await screenshot("3-signed-in-at-first-start");
  test.info().attachments.push({ name: "window", path: shot, contentType: "image/png" });
  await first.close();
});

test("the same in Arabic: a link asked for on /ar/sign-in lands on /ar/account", async () => {
  const email = `desktop-ar-${Date.now().toString(36)}@example.com`;
  const { env, scriptFile } = freshUser();
  writeFileSync(scriptFile, userScript(email, true, "ar"));
  const known = new Set((await outbox()).map((m) => m.id));

  const main = new Window(env);
  windows.push(main);
  await main.waitFor("[e2e] route /ar/sign-in/");
  await main.waitFor(`[e2e] link requested for ${email}`);
  const address = await resolveMagicLink(await waitForMagicLink(email, known, 30_000));
  const second = new Window(env, [address]);
  expect(await second.exit(30_000)).toBe(0);
  await main.waitFor(`[e2e] signed in as ${email} on /ar/account`);
  const shot = await screenshot("4-signed-in-in-arabic");
  test.info().attachments.push({ name: "window", path: shot, contentType: "image/png" });
  await main.close();
});
