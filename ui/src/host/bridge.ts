// The page's side of the host bridge. The desktop program injects `window.pennixHost` before
// any script runs; in a plain browser it is absent and every host facility degrades.
export type Unlisten = () => void;

export interface PennixHost {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    pennixHost?: PennixHost;
  }
}

export function hostBridge(): PennixHost | null {
  if (typeof window === "undefined") return null;
  return window.pennixHost ?? null;
}

export function isDesktop(): boolean {
  return hostBridge() !== null;
}
