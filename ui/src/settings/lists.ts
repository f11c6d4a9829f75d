// The whole-list edits of the Dictionary and Currencies tabs: each answers the new list, or
// null when nothing changes (and nothing is saved).

export interface WordAddition {
  list: string[];
  input: string;
}

/** Adds the trimmed input at the end unless it is empty or already listed (case-sensitive). */
export function addWord(list: readonly string[], input: string): WordAddition | null {
  const word = input.trim();
  if (word === "" || list.includes(word)) return null;
  return { list: [...list, word], input: "" };
}

/** Removes every entry equal to `value`. */
export function removeAll(list: readonly string[], value: string): string[] {
  return list.filter((x) => x !== value);
}

/** Appends a currency code that is not yet listed. */
export function addCode(list: readonly string[], code: string): string[] | null {
  return list.includes(code) ? null : [...list, code];
}

/** Swaps the element at `index` with its neighbour above (-1) or below (+1). */
export function moveItem<T>(list: readonly T[], index: number, direction: -1 | 1): T[] | null {
  const other = index + direction;
  if (index < 0 || index >= list.length || other < 0 || other >= list.length) return null;
  const out = [...list];
  [out[index], out[other]] = [out[other], out[index]];
  return out;
}

/** A stored text list; null (or anything that is not a list) is empty. */
export function storedList(value: readonly string[] | null | undefined): string[] {
  return Array.isArray(value) ? [...value] : [];
}
