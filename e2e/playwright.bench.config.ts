// Benchmarks that drive the real desktop window under Xvfb (bench/host-memory.sh).
import { defineConfig } from "@playwright/test";

export default defineConfig({
  testDir: "desktop",
  testMatch: "*.bench.ts",
  workers: 1,
  retries: 0,
  timeout: 600_000,
  reporter: [["list"]],
  outputDir: "test-results/bench-output",
});
