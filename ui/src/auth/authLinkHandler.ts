// Turns desktop sign-in links into a session. Each link string is handled at most once for
// the life of the handler (the page frame): it counts as handled even when it then fails.
// Links with a one-time token or a ready session are taken only when `tokenLinksAllowed` says
// so (a sign-in asked for here is pending and no account is signed in); codes are bound to
// this program by PKCE and always exchanged.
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
  /** Whether a `token_hash` or token-pair link may sign in now. */
  tokenLinksAllowed(): Promise<boolean>;
  /** Called with "success" or "failure" once a recognised link has been processed. */
  onSuccess(): void;
  onFailure(cause: unknown): void;
}

const NOT_ASKED_FOR = "refused a sign-in link this program did not ask for";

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
          if (!(await deps.tokenLinksAllowed())) return deps.onFailure(new Error(NOT_ASKED_FOR));
          // The backend knows the e-mail link types; the link names one of them.
          result = await deps.auth.verifyOtp({ token_hash: action.tokenHash, type: action.type });
          break;
        case "session":
          if (!(await deps.tokenLinksAllowed())) return deps.onFailure(new Error(NOT_ASKED_FOR));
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
