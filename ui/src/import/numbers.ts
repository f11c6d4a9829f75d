// Money as banks write it: a decimal point or comma, thousands grouped by points, commas,
// blanks or apostrophes, a sign in front, behind or as parentheses. The decimal mark is decided
// for a whole file, from the values that show it.

export type DecimalMark = "." | ",";

const GROUP_BLANKS = /[\s\u00a0\u202f\u2009']/g;

function core(text: string): { negative: boolean; digits: string } | null {
  let t = text.trim();
  if (!t) return null;
  let negative = false;
  if (/^\(.*\)$/.test(t)) {
    negative = true;
    t = t.slice(1, -1);
  }
  // A currency named before or after the number (EUR, €, $, MAD, DH).
  t = t.replace(/^[^\d\-+−.,(]+/u, "").replace(/[^\d\-+−.,)]+$/u, "").trim();
  if (/^[-−]/.test(t)) {
    negative = !negative;
    t = t.slice(1);
  } else if (/^\+/.test(t)) t = t.slice(1);
  else if (/[-−]$/.test(t)) {
    negative = !negative;
    t = t.slice(0, -1);
  }
  t = t.replace(GROUP_BLANKS, "");
  if (!/^[\d.,]*\d[\d.,]*$/.test(t)) return null;
  return { negative, digits: t };
}

/** The mark the values show: a mark followed by one, two or more than three digits at the end,
 * or the later of two different marks. Values like 1,234 show nothing; "." when nothing shows. */
export function detectDecimalMark(texts: readonly string[]): DecimalMark {
  let point = 0;
  let comma = 0;
  for (const text of texts) {
    const c = core(text);
    if (!c) continue;
    const d = c.digits;
    const lastPoint = d.lastIndexOf(".");
    const lastComma = d.lastIndexOf(",");
    if (lastPoint >= 0 && lastComma >= 0) {
      if (lastPoint > lastComma) point++;
      else comma++;
      continue;
    }
    const at = Math.max(lastPoint, lastComma);
    if (at < 0) continue;
    const mark = d[at];
    const after = d.length - at - 1;
    const count = d.split(mark).length - 1;
    if (count === 1 && after !== 3) {
      if (mark === ".") point++;
      else comma++;
    } else if (count > 1) {
      // 1.234.567 groups with points: the decimal mark is the other one.
      if (mark === ".") comma++;
      else point++;
    }
  }
  return comma > point ? "," : ".";
}

/** The number written in `text` with decimal mark `mark`, or null when it is none. */
export function parseAmount(text: string, mark: DecimalMark): number | null {
  const c = core(text);
  if (!c) return null;
  const group = mark === "." ? "," : ".";
  let d = c.digits;
  // Grouping marks sit between digits, three digits apart; anything else is a damaged number.
  if (d.includes(group)) {
    const [whole, ...frac] = d.split(mark);
    if (frac.length > 1) return null;
    if (!new RegExp(`^\\d{1,3}(\\${group}\\d{3})+$`).test(whole)) return null;
    d = whole.split(group).join("") + (frac.length ? `.${frac[0]}` : "");
  } else if (mark === ",") {
    d = d.replace(",", ".");
  }
  if (!/^(\d+(\.\d*)?|\.\d+)$/.test(d)) return null;
  const value = Number(d);
  if (!Number.isFinite(value)) return null;
  return c.negative && value !== 0 ? -value : value;
}
