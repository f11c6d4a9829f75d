// The desktop program's own end-to-end test: no browser, the real window under Xvfb.
import { defineConfig } from "@playwright/test";

export default defineConfig({
  testDir: "desktop",
  testMatch: "*.desktop.ts",
  workers: 1,
  retries: 0,
  timeout: 240_000,
  reporter: [["list"]],
  outputDir: "test-results/desktop-output",
});
