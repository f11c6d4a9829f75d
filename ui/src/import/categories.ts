// A category proposed for a bank text, by words: the category a file names (a QIF category),
// else the user's category whose name or description shares a word with the text, else one of
// the starter categories by a short list of common shop and service names. Nothing is proposed
// when nothing matches.
import type { Category } from "@/backend/types";

function words(text: string): string[] {
  return text
    .toLowerCase()
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .split(/[^\p{L}\p{N}]+/u)
    .filter((w) => w.length >= 3);
}

/** Common names by starter category id (the categories a new account starts with). */
const STARTER_WORDS: Record<string, string[]> = {
  food: ["restaurant", "resto", "cafe", "coffee", "starbucks", "mcdonald", "mcdonalds", "burger", "pizza", "kfc", "bistro", "brasserie", "boulangerie", "bakery", "sushi", "deliveroo", "ubereats", "glovo", "snack", "takeaway"],
  groceries: ["carrefour", "lidl", "aldi", "auchan", "leclerc", "intermarche", "monoprix", "franprix", "supermarket", "supermarche", "supermercado", "marjane", "mercadona", "tesco", "sainsbury", "walmart", "grocery", "epicerie", "hypermarche", "spar"],
  transport: ["uber", "taxi", "sncf", "ratp", "metro", "tram", "train", "fuel", "petrol", "essence", "carburant", "shell", "esso", "parking", "peage", "toll", "lyft", "careem", "ryanair", "easyjet", "ouigo", "renfe", "oncf", "navigo"],
  shopping: ["amazon", "zara", "ikea", "decathlon", "fnac", "ebay", "aliexpress", "boutique", "primark", "zalando"],
  bills: ["edf", "engie", "orange", "sfr", "bouygues", "vodafone", "electricity", "electricite", "water", "internet", "mobile", "insurance", "assurance", "rent", "loyer", "telecom", "utility", "inwi", "lydec", "redal"],
  health: ["pharmacie", "pharmacy", "farmacia", "doctor", "medecin", "clinic", "clinique", "hospital", "hopital", "dentist", "dentiste", "optique", "optician"],
  entertainment: ["netflix", "spotify", "cinema", "disney", "steam", "playstation", "deezer", "youtube", "concert", "theatre", "theater"],
};

export function proposeCategory(text: string, hint: string | null, categories: readonly Category[]): string | null {
  const enabled = categories.filter((c) => c.is_enabled !== false);
  if (hint) {
    const h = words(hint).join(" ");
    const named = enabled.find((c) => words(c.name).join(" ") === h) ?? enabled.find((c) => h && words(c.name).some((w) => h.split(" ").includes(w)));
    if (named) return named.id;
  }
  const said = new Set(words(text));
  if (said.size === 0) return null;
  const shares = (w: string) => said.has(w) || [...said].some((s) => s.length >= 5 && w.length >= 5 && (s.startsWith(w) || w.startsWith(s)));
  let best: { id: string; score: number } | null = null;
  for (const c of enabled) {
    const own = [...words(c.name), ...words(c.description ?? "")];
    const score = own.filter(shares).length * 2 + (STARTER_WORDS[c.id] ?? []).filter((w) => said.has(w)).length;
    if (score > 0 && (!best || score > best.score)) best = { id: c.id, score };
  }
  return best?.id ?? null;
}
