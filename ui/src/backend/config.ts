// Backend settings compiled in from the same values the host is built with.
// Tests that run the interface against a backend on another port set
// globalThis.__PENNIX_TEST_CONFIG__ before the page's scripts run.
interface BackendConfig {
  url: string;
  publishableKey: string;
}

declare global {
  // eslint-disable-next-line no-var
  var __PENNIX_TEST_CONFIG__: Partial<BackendConfig> | undefined;
}

export const DEFAULT_BACKEND_URL = "http://127.0.0.1:54321";
export const DEFAULT_PUBLISHABLE_KEY = "sb_publishable_pennix_local_5f2c1e0b";

export function backendConfig(): BackendConfig {
  const override = globalThis.__PENNIX_TEST_CONFIG__ ?? {};
  return {
    url: override.url ?? import.meta.env.VITE_PENNIX_BACKEND_URL ?? DEFAULT_BACKEND_URL,
    publishableKey:
      override.publishableKey ??
      import.meta.env.VITE_PENNIX_PUBLISHABLE_KEY ??
      DEFAULT_PUBLISHABLE_KEY,
  };
}
