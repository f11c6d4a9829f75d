// The session source: pending until the stored session has been read, then the current
// session (or null), following every authentication change.
import { useEffect, useState } from "react";
import type { Session, User } from "@supabase/auth-js";
import { getSupabase } from "@/backend/client";
import { markTimeline } from "@/lib/timeline";

export interface SessionState {
  pending: boolean;
  session: Session | null;
  user: User | null;
}

export function useSession(): SessionState {
  const [state, setState] = useState<SessionState>({ pending: true, session: null, user: null });

  useEffect(() => {
    let active = true;
    const auth = getSupabase().auth;
    markTimeline("session-read");
    auth
      .getSession()
      .then(({ data }) => {
        markTimeline("session-ready");
        if (active) setState({ pending: false, session: data.session, user: data.session?.user ?? null });
      })
      .catch(() => {
        if (active) setState({ pending: false, session: null, user: null });
      });
    const { data } = auth.onAuthStateChange((_event, session) => {
      if (active) setState({ pending: false, session, user: session?.user ?? null });
    });
    return () => {
      active = false;
      data.subscription.unsubscribe();
    };
  }, []);

  return state;
}
