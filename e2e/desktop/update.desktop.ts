// An update end to end in the real window: the program installed in a folder of its own finds
// the release that scripts/release published to the backend's storage, downloads it with
// progress, verifies its signature, replaces itself and starts again as the new version.
// Both releases are this build, compiled with a throwaway test key (host/CMakeLists.txt).
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { expect, test } from "@playwright/test";
import { repoRoot, startBackend, type RunningBackend } from "../fixtures/backend";
import { Window, freshUser, screenshot } from "./window";

const hostBuild = resolve(repoRoot, process.env.BUILD ?? "build", "host");
const current = join(hostBuild, "pennix_update_current");
const next = join(hostBuild, "pennix_update_next");
const key = join(hostBuild, "update-test-key", "test.key");
const nextVersion = (() => {
  const [major, minor, patch] = (/project\(pennix VERSION (\d+)\.(\d+)\.(\d+)/.exec(
    readFileSync(join(repoRoot, "CMakeLists.txt"), "utf8"),
  ) ?? []).slice(1).map(Number);
  return `${major}.${minor}.${patch + 1}`;
})();

/** Watches the update dialog and its progress events, then accepts the update. */
const userScript = `(() => {
  window.pennixHost.listen("update://download-progress", (p) => console.log("[e2e] progress " + p.event));
  window.pennixHost.invoke("app.version").then((v) => console.log("[e2e] running " + v));
  let clicked = false;
  setInterval(() => {
    const dialog = document.querySelector('[data-testid="update-dialog"]');
    if (!dialog || clicked) return;
    const button = [...dialog.querySelectorAll("button")].find((b) => b.textContent.trim() === "Update now");
    if (!button) return;
    console.log("[e2e] offered: " + dialog.textContent);
    clicked = true;
    setTimeout(() => button.click(), 1500);
  }, 250);
})();`;

let backend: RunningBackend;
const homes: string[] = [];
const windows: Window[] = [];

test.beforeAll(async () => {
  for (const f of [current, next, key]) if (!existsSync(f)) throw new Error(`not built: ${f}`);
  if (!process.env.DISPLAY) throw new Error("no DISPLAY: run under xvfb-run");
  backend = await startBackend();
  // The test programs read their update endpoint from it (PENNIX_TEST_BACKEND_URL).
  process.env.PENNIX_E2E_BACKEND_URL = backend.url;
});

test.afterAll(async () => {
  for (const w of windows) await w.close();
  // The restarted program is not a child of this test: end it by its path.
  try {
    execFileSync("pkill", ["-f", "pennix-desktop-.*/installed/pennix"], { stdio: "ignore" });
  } catch {
    // none left
  }
  await backend?.stop();
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

test("a published release is found, verified, installed, and the program restarts as it", async () => {
  const { env, scriptFile, home } = freshUser(homes);
  writeFileSync(scriptFile, userScript);
  const installed = join(home, "installed", "pennix");
  mkdirSync(join(home, "installed"));
  copyFileSync(current, installed);
  chmodSync(installed, 0o755);

  execFileSync(
    join(repoRoot, "scripts", "release"),
    ["--key", key, "--program", next, "--version", nextVersion, "--notes", "- Faster start\n\n* Fewer clicks",
     "--storage", join(backend.dataDir, "storage"), "--base-url", backend.url],
    { stdio: "pipe" },
  );

  const window = new Window(env, [], installed);
  windows.push(window);
  await window.waitFor("[e2e] running 0.1.2");
  await window.waitFor(`Version ${nextVersion} is ready to install`);
  expect(window.output).toContain("What's new");
  expect(window.output).toContain("Faster start");
  await screenshot("update-1-offered");

  // The first process ends with status 0 and the installed file is now the new release.
  expect(await window.exit(60_000)).toBe(0);
  const progress = [...window.output.matchAll(/\[e2e\] progress (\w+)/g)].map((m) => m[1]);
  expect(progress[0]).toBe("Started");
  expect(progress.at(-1)).toBe("Finished");
  expect(progress.filter((p) => p === "Progress").length).toBeGreaterThan(0);
  expect(readFileSync(installed).equals(readFileSync(next))).toBe(true);

  // The restarted program writes to the same output: it is the new version, and the release
  // it just installed is not offered again.
  const deadline = Date.now() + 60_000;
  while (!window.output.includes(`[e2e] running ${nextVersion}`)) {
    if (Date.now() > deadline) throw new Error(`no restart as ${nextVersion}:\n${window.output}`);
    await new Promise((r) => setTimeout(r, 250));
  }
  expect(window.output).toContain(`Pennix ${nextVersion} starting`);
  await new Promise((r) => setTimeout(r, 3000));
  expect(window.output.split(`Pennix ${nextVersion} starting`)[1]).not.toContain("[e2e] offered");
  await screenshot("update-2-restarted");
});

test("a release signed by another key is refused and the program stays as it was", async () => {
  const { env, scriptFile, home } = freshUser(homes);
  writeFileSync(scriptFile, userScript);
  const installed = join(home, "installed", "pennix");
  mkdirSync(join(home, "installed"));
  copyFileSync(current, installed);
  chmodSync(installed, 0o755);
  const otherKey = join(home, "other");
  execFileSync("minisign", ["-G", "-W", "-p", `${otherKey}.pub`, "-s", `${otherKey}.key`], { stdio: "ignore" });
  execFileSync(
    join(repoRoot, "scripts", "release"),
    ["--key", `${otherKey}.key`, "--program", next, "--version", nextVersion, "--zip",
     "--storage", join(backend.dataDir, "storage"), "--base-url", backend.url],
    { stdio: "pipe" },
  );
  const script = userScript.replace(
    "})();",
    `setInterval(() => { const e = document.querySelector('[data-testid="update-error"]'); if (e) console.log("[e2e] error: " + e.textContent); }, 500);
})();`,
  );
  writeFileSync(scriptFile, script);
  const window = new Window(env, [], installed);
  windows.push(window);
  await window.waitFor("[e2e] error: the update was signed with another key");
  await screenshot("update-3-refused");
  expect(readFileSync(installed).equals(readFileSync(current))).toBe(true);
  expect(window.running).toBe(true);
  await window.close();
});
