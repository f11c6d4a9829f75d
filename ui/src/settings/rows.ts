// Categories and wallets on their Settings tabs: display order, moves, new positions, the
// icon and colour choices, and the dialog's fields turned into stored columns.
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

/** The two rows of a move with their exchanged `sort_order` values; null at either end. */
export function moveWrites<R extends Ordered>(ordered: readonly R[], index: number, direction: -1 | 1): [R, R] | null {
  const other = index + direction;
  if (index < 0 || index >= ordered.length || other < 0 || other >= ordered.length) return null;
  const moved = ordered[index];
  const neighbour = ordered[other];
  return [
    { ...moved, sort_order: neighbour.sort_order },
    { ...neighbour, sort_order: moved.sort_order },
  ];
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

export const emptyCategoryForm = (): CategoryForm => ({ name: "", icon: "tag.fill", color: "#007AFF", description: "", enabled: true });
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

export function walletInsert(f: WalletForm, id: string, userId: string, rows: readonly Ordered[]) {
  const { name, icon, description, is_enabled, monthly_goal } = walletFields(f);
  return { id, user_id: userId, name, icon, description, is_enabled, monthly_goal, sort_order: nextSortOrder(rows) };
}
