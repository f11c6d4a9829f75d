// Turns desktop sign-in links into a session. Each link string is handled at most once for
// the life of the handler (the page frame): it counts as handled even when it then fails.
import { parseAuthLink } from "./deepLink";

interface AuthResult {
  error: unknown;
}

export interface AuthOperations {
  exchangeCodeForSession(code: string): Promise<AuthResult>;
  verifyOtp(params: { token_hash: string; type: string }): Promise<AuthResult>;
  setSession(params: { access_token: string; refresh_token: string }): Promise<AuthResult>;
}

export interface AuthLinkHandlerDeps {
  auth: AuthOperations;
  /** Called with "success" or "failure" once a recognised link has been processed. */
  onSuccess(): void;
  onFailure(cause: unknown): void;
}

export function createAuthLinkHandler(deps: AuthLinkHandlerDeps): (link: string) => Promise<void> {
  const handled = new Set<string>();
  return async (link: string) => {
    if (handled.has(link)) return;
    handled.add(link);
    const action = parseAuthLink(link);
    let result: AuthResult;
    try {
      switch (action.kind) {
        case "ignore":
          return;
        case "error":
          deps.onFailure(new Error(action.message));
          return;
        case "code":
          result = await deps.auth.exchangeCodeForSession(action.code);
          break;
        case "token_hash":
          // The backend knows the e-mail link types; the link names one of them.
          result = await deps.auth.verifyOtp({ token_hash: action.tokenHash, type: action.type });
          break;
        case "session":
          result = await deps.auth.setSession({ access_token: action.accessToken, refresh_token: action.refreshToken });
          break;
      }
    } catch (cause) {
      deps.onFailure(cause);
      return;
    }
    if (result.error) deps.onFailure(result.error);
    else deps.onSuccess();
  };
}
