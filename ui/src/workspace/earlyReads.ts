// Reads a screen needs for its first draw, started as soon as its route is entered instead of
// after the shell has read the session and the screen's code has arrived. The screen's queries
// then take the answer already on its way. An early answer is only used for the user whose
// session it was asked with, only within a few seconds, and only once; otherwise the query
// simply asks again.
import { getSupabase } from "@/backend/client";

export const EARLY_READ_MAX_AGE_MS = 10_000;

type QueryKey = readonly unknown[];

interface EarlyReads {
  user: Promise<string | null>;
  startedAt: number;
  reads: Map<string, Promise<unknown>>;
  /** The user the reads were asked for, once known. */
  userId?: string | null;
  /** Answers already in, by key: a cache made now can start with them. */
  settled: Map<string, { key: QueryKey; value: unknown }>;
}

let early: EarlyReads | null = null;
let workspaceOpened = false;

const keyOf = (key: QueryKey) => JSON.stringify(key);

async function sessionUserId(): Promise<string | null> {
  try {
    const { data } = await getSupabase().auth.getSession();
    return data.session?.user.id ?? null;
  } catch {
    return null;
  }
}

/**
 * Starts the given reads once the stored session is known (each is given its user's id), unless
 * a workspace has already been open in this page (its cache then holds what it read) or reads are
 * already under way. Nothing is asked of the backend without a stored session.
 */
export function startEarlyReads(reads: ReadonlyArray<readonly [QueryKey, (user: string) => Promise<unknown>]>): void {
  if (workspaceOpened || early) return;
  const user = sessionUserId();
  const batch: EarlyReads = { user, startedAt: performance.now(), reads: new Map(), settled: new Map() };
  void user.then((id) => (batch.userId = id));
  for (const [key, read] of reads) {
    const answer = user.then((id) => (id ? read(id) : Promise.reject(new Error("no stored session"))));
    // A read nobody takes fails quietly; whoever takes it still sees the failure.
    answer.then(
      (value) => batch.settled.set(keyOf(key), { key, value }),
      () => undefined,
    );
    batch.reads.set(keyOf(key), answer);
  }
  early = batch;
}

/**
 * The early answers already in for `user` (the workspace's signed-in user), each taken once, so
 * that a cache made now starts with them and its screen draws its figures in its first render
 * instead of after a round of loading placeholders. Reads still on their way, failed ones, ones
 * asked for another user and ones older than the limit are left to `earlyOr`.
 */
export function takeSettledEarlyReads(user: string): Array<{ key: QueryKey; value: unknown }> {
  const batch = early;
  if (!batch || batch.userId !== user || performance.now() - batch.startedAt > EARLY_READ_MAX_AGE_MS) return [];
  const taken = [...batch.settled.entries()].filter(([k]) => batch.reads.has(k));
  for (const [k] of taken) batch.reads.delete(k);
  batch.settled.clear();
  if (batch.reads.size === 0 && early === batch) early = null;
  return taken.map(([, answer]) => answer);
}

/** Called by the workspace shell when it opens: from then on its cache is the source. */
export function markWorkspaceOpened(): void {
  workspaceOpened = true;
}

/**
 * The early answer for `key` when there is a usable one, else `read()`. An early read asked for
 * another user (or without one) or older than the limit is dropped and the read made again; a
 * failed one is this attempt's failure, as the query's own read would have been, so the query's
 * retry rule stays what it is.
 */
export async function earlyOr<T>(key: QueryKey, read: () => Promise<T>): Promise<T> {
  const batch = early;
  const answer = batch?.reads.get(keyOf(key));
  if (!batch || !answer) return read();
  batch.reads.delete(keyOf(key));
  if (batch.reads.size === 0 && early === batch) early = null;
  if (performance.now() - batch.startedAt > EARLY_READ_MAX_AGE_MS) return read();
  const [askedFor, current] = await Promise.all([batch.user, sessionUserId()]);
  if (!askedFor || askedFor !== current) return read();
  return (await answer) as T;
}

/** Forgets every early read and the opened workspace (tests). */
export function resetEarlyReads(): void {
  early = null;
  workspaceOpened = false;
}
