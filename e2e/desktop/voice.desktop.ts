// The recorder in the real window through the real backend: a new account signed in through the
// link hand-over, with its starter categories and wallets plus a Cash wallet, records English
// speech from a private PulseAudio microphone. The window's own encoder (AAC in MP4) goes to
// ai-process unchanged; the backend's speech workers transcribe and interpret it.
import { spawn, execFileSync, type ChildProcess } from "node:child_process";
import { existsSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "@playwright/test";
import type { RunningBackend } from "../fixtures/backend";
import { outbox, resolveMagicLink, waitForMagicLink } from "../fixtures";
import { speak } from "../fixtures/voice/speech";
import { FILL_SIGN_IN, READ_REVIEW, Window, freshUser, report, screenshot, startDesktopBackend } from "./window";

const PUBLISHABLE_KEY = process.env.PENNIX_E2E_PUBLISHABLE_KEY ?? "sb_publishable_pennix_local_5f2c1e0b";
// The lead silence covers the time the window takes to start capturing after the recording shows.
const spoken = speak("desktop-backend", "I spent twelve dollars on coffee and thirty five dollars on a taxi", { leadSilence: 3, tailSilence: 1.5 });
// From the start of playback to Finish: the whole file and a little more.
const RECORD_MS = Math.ceil(spoken.seconds * 1000) + 1500;

/** Signs in, adds a Cash wallet, records once and reports the request and what review shows. */
function userScript(email: string): string {
  return `(() => {
  const EMAIL = ${JSON.stringify(email)};
  const BACKEND = ${JSON.stringify(backend.url)};
  const KEY = ${JSON.stringify(PUBLISHABLE_KEY)};
  const RECORD_MS = ${RECORD_MS};
  const log = (tag, value) => console.log("[e2e] " + tag + " " + JSON.stringify(value ?? {}));
  ${FILL_SIGN_IN}
  ${READ_REVIEW}
  const session = () => {
    for (let i = 0; i < localStorage.length; i++) {
      const k = localStorage.key(i);
      if (k.startsWith("sb-") && k.endsWith("-auth-token")) return JSON.parse(localStorage.getItem(k));
    }
    return null;
  };
  const nativeFetch = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const url = typeof input === "string" ? input : input.url;
    if (!url.includes("/functions/v1/ai-process") || init?.method !== "POST") return nativeFetch(input, init);
    const form = init.body;
    const json = (name) => JSON.parse(form.get(name));
    log("request", {
      type: form.get("audio").type,
      provider: form.get("provider"),
      categories: json("categories").map((c) => c.names.en),
      wallets: json("wallets").map((w) => w.name),
      currencies: json("currencies").map((c) => [c.code, c.spoken_forms.length]),
    });
    const response = await nativeFetch(input, init);
    log("answer", { status: response.status });
    return response;
  };
  const panel = () => document.querySelector('[data-testid="voice-recorder"]');
  const button = (label) => [...document.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === label || b.textContent.trim() === label);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  let submitted = false, busy = false;
  setInterval(async () => {
    const path = location.pathname;
    if (path.startsWith("/en/sign-in")) {
      if (!submitted) submitted = fillSignIn(EMAIL);
      if (document.querySelector('[data-testid="sign-in-card"] svg.lucide-mail')) log("link requested", { email: EMAIL });
      return;
    }
    const s = session();
    if (!/^\\/en\\/account\\/?$/.test(path) || !s || busy) return;
    busy = true;
    if (!sessionStorage.getItem("e2e-cash")) {
      const r = await nativeFetch(BACKEND + "/rest/v1/wallets", {
        method: "POST",
        headers: { apikey: KEY, Authorization: "Bearer " + s.access_token, "Content-Type": "application/json" },
        body: JSON.stringify({ id: "cash", name: "Cash", sort_order: 2 }),
      });
      log("cash wallet", { status: r.status });
      sessionStorage.setItem("e2e-cash", "1");
      location.reload();
      return;
    }
    if (sessionStorage.getItem("e2e-recorded")) return;
    sessionStorage.setItem("e2e-recorded", "1");
    try {
      while (!button("Start recording")) await sleep(100);
      button("Start recording").click();
      while (panel().dataset.phase !== "recording") await sleep(50);
      log("recording");
      await sleep(RECORD_MS);
      button("Finish").click();
      log("result", await readReview());
    } catch (e) {
      log("failed", { message: String(e) });
    }
  }, 250);
})();`;
}

let backend: RunningBackend;
const homes: string[] = [];
const groups: ChildProcess[] = [];

test.beforeAll(async () => {
  backend = await startDesktopBackend();
});

test.afterAll(async () => {
  for (const g of groups) {
    if (g.pid !== undefined && g.exitCode === null) {
      try {
        process.kill(-g.pid, "SIGTERM");
      } catch {
        // already gone
      }
    }
  }
  await backend?.stop();
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

test("a new account's recording in the window is transcribed and interpreted by the backend", async () => {
  const email = `desktop-voice-${Date.now().toString(36)}@example.com`;
  const { env, scriptFile, home } = freshUser(homes);
  const socket = join(home, "pulse.sock");
  env.PULSE_SERVER = `unix:${socket}`;
  writeFileSync(scriptFile, userScript(email));

  // A private sound server: a null sink the test plays into, its monitor as the default microphone.
  const group = (cmd: string, args: string[]) => {
    const p = spawn(cmd, args, { env, detached: true, stdio: "ignore" });
    groups.push(p);
    return p;
  };
  group("pulseaudio", [
    "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
    "-L", `module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    "-L", "module-null-sink sink_name=voice_sink",
    "-L", "module-remap-source master=voice_sink.monitor source_name=voice_mic",
  ]);
  await expect.poll(() => existsSync(socket), { timeout: 15_000 }).toBe(true);
  execFileSync("pactl", ["set-default-source", "voice_mic"], { env });

  const known = new Set((await outbox()).map((m) => m.id));
  const main = new Window({ ...env, LANG: "C.UTF-8" });
  try {
    await main.waitFor(`[e2e] link requested`);
    const address = await resolveMagicLink(await waitForMagicLink(email, known, 30_000));
    const second = new Window(env, [address]);
    expect(await second.exit(30_000)).toBe(0);

    await main.waitFor("[e2e] cash wallet");
    expect(report(main, "cash wallet")).toEqual({ status: 201 });
    // The sentence plays once, from the moment the recording runs.
    await main.waitFor("[e2e] recording");
    group("paplay", ["-d", "voice_sink", spoken.path]);
    await main.waitFor("[e2e] result", 120_000);
    const shot = await screenshot("voice-backend");
    test.info().attachments.push({ name: "window", path: shot, contentType: "image/png" });

    // The request carried the account's own data, in the window's recording format.
    const request = report(main, "request");
    expect(request.type).toMatch(/^audio\/mp4/);
    expect(request.provider).toBe("groq_whisper");
    expect(request.categories).toEqual(["Food & Dining", "Groceries", "Transport", "Shopping", "Bills & Utilities", "Health", "Entertainment", "Other"]);
    expect(request.wallets).toEqual(["Personal", "Business", "Cash"]);
    expect(request.currencies.map((c: [string, number]) => c[0])).toEqual(["EUR", "MAD", "USD"]);
    for (const [, forms] of request.currencies) expect(forms).toBeGreaterThan(2);
    expect(report(main, "answer")).toEqual({ status: 200 });

    const result = report(main, "result");
    expect(result, main.output.slice(-3000)).toMatchObject({ phase: "review", error: null });
    // Through the window's capture and AAC encoding the recogniser mishears words from run to run
    // ("twelve" as "two", "ten" or "an oil", "five" as "bought", "twelve dollars on coffee" once as
    // "on aldi"); its accuracy is the speech benchmark's subject. What holds here: the speech was
    // transcribed, and what was understood is in dollars, at least one item of it in the account's
    // own food or transport category.
    expect(result.transcript).toMatch(/dollars on (a )?(coffee|taxi)/);
    const items: [string, string][] = result.items.map((i: Record<string, string>) => [i.Currency, i.Category]);
    expect(items.length, result.transcript).toBeGreaterThan(0);
    for (const [currency] of items) expect(currency, result.transcript).toBe("USD");
    expect(items.some(([, category]) => category === "food" || category === "transport"), result.transcript).toBe(true);
  } finally {
    await main.close();
  }
});
