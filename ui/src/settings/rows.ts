// Categories and wallets on their Settings tabs: display order, moves, new positions, the
// icon and colour choices, and the dialog's fields turned into stored columns.
import { furthestColor } from "@/lib/colorDistance";
import type { Category, Wallet } from "@/backend/types";

export const CATEGORY_ICONS: readonly string[] = [
  "cart.fill",
  "fork.knife",
  "car.fill",
  "house.fill",
  "heart.fill",
  "bolt.fill",
  "tv.fill",
  "bag.fill",
  "tag.fill",
  "briefcase.fill",
  "cup.and.saucer.fill",
  "airplane",
  "gift.fill",
  "music.note",
  "dumbbell.fill",
  "graduationcap.fill",
  "stethoscope",
  "gamecontroller.fill",
  "bus.fill",
  "fuelpump.fill",
  "iphone",
  "pawprint.fill",
  "scissors",
  "book.fill",
  "person.fill",
];

export const WALLET_ICONS: readonly string[] = [
  "wallet.bifold.fill",
  "creditcard.fill",
  "banknote.fill",
  "piggybank.fill",
  "briefcase.fill",
  "bag.fill",
  "house.fill",
  "tag.fill",
];

export const CATEGORY_COLORS: readonly string[] = [
  "#007AFF",
  "#34C759",
  "#FF9500",
  "#FF3B30",
  "#5856D6",
  "#AF52DE",
  "#FF2D55",
  "#A2845E",
  "#6A9B5E",
  "#5B7BA8",
  "#CC7A3A",
  "#B89840",
  "#8E6B99",
  "#C45B4F",
  "#C46B78",
  "#8A847B",
];

export function getCategoryIcons(): readonly string[] {
  return CATEGORY_ICONS;
}
export function getWalletIcons(): readonly string[] {
  return WALLET_ICONS;
}

/** The tile behind a category's icon: its colour at 0x20 of 0xFF opacity. */
export function tileBackground(colorHex: string): string {
  return `${colorHex}20`;
}

export interface Ordered {
  id: string;
  sort_order: number;
}

/** By `sort_order` ascending; rows with equal values keep the order they came in. */
export function displayOrder<R extends Ordered>(rows: readonly R[]): R[] {
  return rows
    .map((row, i) => ({ row, i }))
    .sort((a, b) => Number(a.row.sort_order) - Number(b.row.sort_order) || a.i - b.i)
    .map((x) => x.row);
}

/**
 * One write of a move: row `id` takes `sort_order` `to`, but only while it still holds `from`,
 * the value this window saw. A row that is gone, or that another window has moved meanwhile,
 * is left alone: nothing but the place of a row that is still there is ever written.
 */
export interface MoveWrite {
  id: string;
  from: number;
  to: number;
}

/** The two writes of a move (the moved row, then its neighbour); null at either end. */
export function moveWrites(ordered: readonly Ordered[], index: number, direction: -1 | 1): [MoveWrite, MoveWrite] | null {
  const other = index + direction;
  if (index < 0 || index >= ordered.length || other < 0 || other >= ordered.length) return null;
  const moved = ordered[index];
  const neighbour = ordered[other];
  const a = Number(moved.sort_order);
  const b = Number(neighbour.sort_order);
  return [
    { id: moved.id, from: a, to: b },
    { id: neighbour.id, from: b, to: a },
  ];
}

/** What one write of a move did: the number of rows it changed, or the error it met. */
export type WriteResult = { rows: number } | { error: unknown };

export interface MoveOutcome {
  /** Both rows took their new places. */
  moved: boolean;
  /** Writes that put back a row that did take its new place while the other did not. */
  undo: MoveWrite[];
  /** The first error met, if any; the move then counts as failed rather than refused. */
  error?: unknown;
}

/**
 * A move counts only when both rows took their places. When one row is gone (deleted or moved
 * by another window) or its write failed, the row that did move goes back where it was, so a
 * half move never leaves two rows on one place.
 */
export function moveOutcome(writes: readonly MoveWrite[], results: readonly WriteResult[]): MoveOutcome {
  const took = results.map((r) => "rows" in r && r.rows > 0);
  if (took.every(Boolean)) return { moved: true, undo: [] };
  const undo = writes.filter((_, i) => took[i]).map((w) => ({ id: w.id, from: w.to, to: w.from }));
  const failed = results.find((r): r is { error: unknown } => "error" in r);
  return failed ? { moved: false, undo, error: failed.error } : { moved: false, undo };
}

/** The place of a new row: after the largest `sort_order` of the whole list, or 0. */
export function nextSortOrder(rows: readonly Pick<Ordered, "sort_order">[]): number {
  if (rows.length === 0) return 0;
  return Math.max(...rows.map((r) => Number(r.sort_order))) + 1;
}

/** A name is savable when it holds something other than white space; it is stored as typed. */
export function canSaveRow(name: string, saving: boolean): boolean {
  return !saving && name.trim() !== "";
}

/** An empty description is stored as null; anything else exactly as typed. */
export function descriptionValue(text: string): string | null {
  return text === "" ? null : text;
}

/** The goal field as a number; an empty (or unreadable) field is no goal. */
export function goalValue(text: string): number | null {
  if (text.trim() === "") return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

/** A stored goal as the field shows it and the list writes it: a plain decimal number. */
export function goalText(goal: number | string | null | undefined): string {
  if (goal === null || goal === undefined || goal === "") return "";
  return String(Number(goal));
}

export interface CategoryForm {
  name: string;
  icon: string;
  color: string;
  description: string;
  enabled: boolean;
}

export interface WalletForm {
  name: string;
  icon: string;
  goal: string;
  description: string;
  enabled: boolean;
}

/**
 * A new category's form. Its colour is the palette's colour furthest from the colours already
 * in use, so a new category never looks like one the user has (the palette's first blue is
 * nearly the starter Transport's).
 */
export const emptyCategoryForm = (inUse: readonly string[] = []): CategoryForm => ({
  name: "",
  icon: "tag.fill",
  color: furthestColor(CATEGORY_COLORS, inUse),
  description: "",
  enabled: true,
});
export const emptyWalletForm = (): WalletForm => ({ name: "", icon: "wallet.bifold.fill", goal: "", description: "", enabled: true });

export function categoryFormFrom(c: Category): CategoryForm {
  return { name: c.name, icon: c.icon, color: c.color_hex, description: c.description ?? "", enabled: c.is_enabled };
}

export function walletFormFrom(w: Wallet): WalletForm {
  return { name: w.name, icon: w.icon, goal: goalText(w.monthly_goal), description: w.description ?? "", enabled: w.is_enabled };
}

export type CategoryFields = Pick<Category, "name" | "icon" | "color_hex" | "description" | "is_enabled">;
export type WalletFields = Pick<Wallet, "name" | "icon" | "description" | "is_enabled" | "monthly_goal">;

export function categoryFields(f: CategoryForm): CategoryFields {
  return { name: f.name, icon: f.icon, color_hex: f.color, description: descriptionValue(f.description), is_enabled: f.enabled };
}

export function walletFields(f: WalletForm): WalletFields {
  return { name: f.name, icon: f.icon, description: descriptionValue(f.description), is_enabled: f.enabled, monthly_goal: goalValue(f.goal) };
}

export function categoryInsert(f: CategoryForm, id: string, userId: string, rows: readonly Ordered[]) {
  return { id, user_id: userId, ...categoryFields(f), sort_order: nextSortOrder(rows) };
}

/** A new wallet: its colour (which the dialog does not offer) stands apart from the others'. */
export function walletInsert(f: WalletForm, id: string, userId: string, rows: readonly (Ordered & { color_hex?: string })[]) {
  const { name, icon, description, is_enabled, monthly_goal } = walletFields(f);
  const color_hex = furthestColor(CATEGORY_COLORS, rows.flatMap((r) => (r.color_hex ? [r.color_hex] : [])));
  return { id, user_id: userId, name, icon, color_hex, description, is_enabled, monthly_goal, sort_order: nextSortOrder(rows) };
}
