// Main currency and the value of an expense in it: the shared conversion rules, and the
// rounding the Home screen shows.
export { conversionFor, valueInMain, type Conversion } from "@/backend/conversion";

export function round2(x: number): number {
  return Math.round(x * 100) / 100;
}
