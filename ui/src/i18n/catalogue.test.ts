// Checks on the four message catalogues: identical key sets and arguments, key naming, the
// product's exact wording for a set of telling keys, French typography, the informal register,
// that every message renders through use-intl as written, and that every key the interface
// code asks for exists.
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { createTranslator } from "use-intl/core";
import { describe, expect, it } from "vitest";
import ar from "./messages/ar.json";
import en from "./messages/en.json";
import es from "./messages/es.json";
import fr from "./messages/fr.json";

type Catalogue = { [key: string]: string | Catalogue };
type LocaleCode = "en" | "es" | "fr" | "ar";

const catalogues: Record<LocaleCode, Catalogue> = {
  en: en as Catalogue,
  es: es as Catalogue,
  fr: fr as Catalogue,
  ar: ar as Catalogue,
};
const locales = Object.keys(catalogues) as LocaleCode[];

/** Every leaf of a catalogue as [dotted key, message]. */
function flatten(node: Catalogue, prefix = ""): [string, string][] {
  const out: [string, string][] = [];
  for (const [segment, value] of Object.entries(node)) {
    const key = prefix ? `${prefix}.${segment}` : segment;
    if (typeof value === "string") out.push([key, value]);
    else if (value !== null && typeof value === "object") out.push(...flatten(value, key));
    else throw new Error(`${key}: a message must be text or a group, got ${JSON.stringify(value)}`);
  }
  return out;
}

/** Every path of a catalogue, groups included. */
function allPaths(node: Catalogue, prefix = ""): string[] {
  const out: string[] = [];
  for (const [segment, value] of Object.entries(node)) {
    const key = prefix ? `${prefix}.${segment}` : segment;
    out.push(key);
    if (typeof value === "object") out.push(...allPaths(value, key));
  }
  return out;
}

const flat: Record<LocaleCode, Map<string, string>> = {
  en: new Map(flatten(catalogues.en)),
  es: new Map(flatten(catalogues.es)),
  fr: new Map(flatten(catalogues.fr)),
  ar: new Map(flatten(catalogues.ar)),
};

/** The `{name}` arguments of a message, sorted and without repeats. */
function argumentsOf(message: string): string[] {
  return [...new Set([...message.matchAll(/\{\s*([A-Za-z0-9_]+)\s*\}/g)].map((m) => m[1]))].sort();
}

/** The rich-text tags of a message, e.g. ["bold"]. */
function tagsOf(message: string): string[] {
  return [...new Set([...message.matchAll(/<\/?([A-Za-z0-9_]+)>/g)].map((m) => m[1]))].sort();
}

describe("catalogue structure", () => {
  it("holds a substantial catalogue in every locale", () => {
    for (const locale of locales) expect(flat[locale].size).toBeGreaterThan(400);
  });

  it.each(locales.filter((l) => l !== "en"))("%s has exactly the keys of en", (locale) => {
    const enKeys = [...flat.en.keys()].sort();
    const keys = [...flat[locale].keys()].sort();
    expect(keys.filter((k) => !flat.en.has(k))).toEqual([]);
    expect(enKeys.filter((k) => !flat[locale].has(k))).toEqual([]);
  });

  it("contains no empty message", () => {
    for (const locale of locales) {
      const empty = [...flat[locale]].filter(([, m]) => m.trim() === "").map(([k]) => k);
      expect(empty, locale).toEqual([]);
    }
  });

  it("names every key segment in lower camel case", () => {
    const bad = locales.flatMap((locale) =>
      allPaths(catalogues[locale])
        .filter((path) => !path.split(".").every((s) => /^[a-z][a-zA-Z0-9]*$/.test(s)))
        .map((path) => `${locale}: ${path}`),
    );
    expect(bad).toEqual([]);
  });

  it("has the groups that the screens and public pages read", () => {
    const groups = [
      "signIn",
      "desktop.updater",
      "account.nav",
      "account.expenses",
      "account.addExpense",
      "account.dateFilter",
      "account.voiceExpense",
      "account.voiceExpense.errors",
      "account.dashboard",
      "account.debts",
      "account.recurring",
      "account.settings",
      "account.integrations",
      "nav",
      "footer",
      "home",
      "support",
      "privacy",
      "terms",
      "deleteAccount",
    ];
    for (const group of groups) {
      expect(
        [...flat.en.keys()].some((k) => k.startsWith(`${group}.`)),
        group,
      ).toBe(true);
    }
    expect(Object.keys(catalogues.en.desktop as Catalogue)).toEqual(["updater"]);
  });

  // The legal pages draw the group's headed sections in catalogue order.
  it.each(["privacy", "terms"])(
    "%s holds its title, revision line and headed sections",
    (group) => {
      const order = Object.keys(catalogues.en[group] as Catalogue);
      for (const locale of locales) {
        const node = catalogues[locale][group] as Catalogue;
        expect(Object.keys(node), locale).toEqual(order);
        const [title, revised, ...sections] = Object.keys(node);
        expect([title, revised]).toEqual(["title", "lastUpdated"]);
        expect(sections.length).toBeGreaterThanOrEqual(4);
        for (const name of sections) {
          const section = node[name];
          expect(typeof section, `${locale} ${group}.${name}`).toBe("object");
          const parts = section as Catalogue;
          expect(typeof parts.title, `${locale} ${group}.${name}.title`).toBe("string");
          const body = Object.keys(parts).filter((k) => k !== "title");
          const isText = body.length === 1 && typeof parts.text === "string";
          const isList =
            body.length === 1 &&
            typeof parts.items === "object" &&
            Object.values(parts.items).every((item) => typeof item === "string");
          expect(isText || isList, `${locale} ${group}.${name}`).toBe(true);
        }
      }
    },
  );
});

describe("message arguments", () => {
  it.each(locales.filter((l) => l !== "en"))("%s uses the same {arguments} as en", (locale) => {
    const differing: string[] = [];
    for (const [key, message] of flat.en) {
      const other = flat[locale].get(key);
      if (other === undefined) continue; // reported by the key-set test
      if (argumentsOf(other).join() !== argumentsOf(message).join()) differing.push(key);
      if (tagsOf(other).join() !== tagsOf(message).join()) differing.push(`${key} (tags)`);
    }
    expect(differing).toEqual([]);
  });

  it("gives the account screens the arguments they pass", () => {
    const expected: Record<string, string[]> = {
      "account.expenses.pageStatus": ["page", "total"],
      "account.expenses.ofGoal": ["goal"],
      "account.dashboard.expenseCount": ["count"],
      "account.voiceExpense.confirm": ["count"],
      "account.voiceExpense.savedDescription": ["count"],
      "account.recurring.next": ["date"],
      "account.dashboard.periodLabel": ["from", "to"],
      "desktop.updater.availableDescription": ["version"],
      "desktop.updater.downloading": ["progress"],
      "footer.copyright": ["year"],
      "account.inputLimits.amountTooLarge": ["max"],
      "account.inputLimits.textTooLong": ["max", "count"],
      "account.inputLimits.dateOutOfRange": ["from", "to"],
      "account.inputLimits.dateLongAgo": ["years"],
      "signIn.localOutbox": ["url"],
      "account.voiceExpense.unheardLanguage": ["language"],
      "account.voiceExpense.heard": ["transcript"],
      "account.voiceExpense.changedFrom": ["value"],
      "account.settings.deleteTitle": ["name"],
      "account.settings.deleteCount": ["count"],
      "account.settings.currencies.ratesFrom": ["date"],
      "account.bankImport.reading": ["percent"],
      "account.bankImport.errors.atLine": ["line", "problem"],
      "account.bankImport.map.column": ["number"],
      "account.bankImport.review.summary": ["count", "selected"],
      "account.bankImport.review.import": ["count"],
      "account.bankImport.done.stored": ["count"],
      "account.bankImport.done.undone": ["count"],
      "account.settings.data.exporting": ["count"],
      "account.settings.data.exportDone": ["fileName"],
      "account.settings.data.exportedAt": ["date"],
      "account.settings.data.merged": ["count"],
      "account.settings.data.renumbered": ["count"],
      "account.settings.data.imported": ["expenses", "debts", "recurring", "categories", "wallets"],
      "account.settings.data.errors.tooLarge": ["size"],
      "account.settings.data.errors.version": ["version"],
      "account.settings.data.errors.part": ["part"],
      "account.settings.data.errors.row": ["list", "row", "field"],
      "account.settings.data.errors.duplicate": ["list", "id"],
    };
    for (const [key, args] of Object.entries(expected)) {
      expect(argumentsOf(flat.en.get(key) ?? ""), key).toEqual([...args].sort());
    }
    const withArguments = [...flat.en].filter(([, m]) => argumentsOf(m).length > 0).map(([k]) => k);
    expect(withArguments.sort()).toEqual(Object.keys(expected).sort());
  });

  it("uses the rich-text span <bold> only in home.description", () => {
    for (const locale of locales) {
      const tagged = [...flat[locale]].filter(([, m]) => /[<>]/.test(m)).map(([k]) => k);
      expect(tagged, locale).toEqual(["home.description"]);
      expect(flat[locale].get("home.description")).toMatch(/^[^<>]*<bold>[^<>]+<\/bold>[^<>]*$/);
    }
  });

  // ICU syntax treats an apostrophe before "{" or "<" as a quote and braces as syntax; a message
  // that does not render as written would show the user a mangled text.
  it.each(locales)("every %s message renders through use-intl exactly as written", (locale) => {
    const failures: string[] = [];
    const t = createTranslator({
      locale,
      messages: catalogues[locale],
      onError: (error) => failures.push(String(error.message)),
    });
    const render = t.markup as unknown as (key: string, values: Record<string, unknown>) => string;
    for (const [key, message] of flat[locale]) {
      const values: Record<string, unknown> = { bold: (chunks: string) => `[${chunks}]` };
      for (const name of argumentsOf(message)) values[name] = `⟦${name}⟧`;
      const expected = message
        .replace(/\{\s*([A-Za-z0-9_]+)\s*\}/g, "⟦$1⟧")
        .replace(/<bold>(.*?)<\/bold>/g, "[$1]");
      const rendered = render(key, values);
      if (rendered !== expected) failures.push(`${key}: ${JSON.stringify(rendered)}`);
    }
    expect(failures).toEqual([]);
  });
});

describe("wording", () => {
  // English texts that the screens must show word for word.
  const english: [string, string][] = [
    ["signIn.title", "Sign in"],
    ["signIn.sendMagicLink", "Sign in by email"],
    ["signIn.emailPlaceholder", "you@example.com"],
    [
      "signIn.errorLinkExpired",
      "This sign-in link is invalid or has expired. Enter your email to get a new one.",
    ],
    ["signIn.checkEmailSubtitle", "We've sent you a sign-in link by email"],
    ["desktop.updater.upToDate", "Pennix is up to date"],
    ["desktop.updater.availableDescription", "Version {version} is ready to install"],
    ["desktop.updater.whatsNew", "What's new"],
    ["desktop.updater.checking", "Checking for updates…"],
    ["account.nav.dashboard", "Stats"],
    ["account.themeLight", "Light"],
    ["account.expenses.dashboardSectionTitle", "Dashboard"],
    [
      "account.expenses.noExpensesDescription",
      "Start tracking your spending by adding your first expense.",
    ],
    ["account.addExpense.itemPlaceholder", "What did you spend on?"],
    ["account.addExpense.saving", "Saving..."],
    ["account.dateFilter.lastTrimester", "Last trimester"],
    [
      "account.voiceExpense.hint",
      "Example: “Groceries at Carrefour, 240 dirhams, from my personal wallet.”",
    ],
    ["account.voiceExpense.listening", "Listening…"],
    ["account.voiceExpense.confirm", "Save ({count})"],
    ["account.voiceExpense.correctionLabel", "Correction"],
    [
      "account.voiceExpense.errors.saving",
      "Saving failed. You can retry without creating duplicates.",
    ],
    [
      "account.voiceExpense.errors.noExpense",
      "No expense was recognized. Speak a little more clearly and try again.",
    ],
    ["account.voiceExpense.frequencies.quarterly", "Every quarter"],
    ["account.dashboard.periodLabel", "{from} - {to}"],
    ["account.dashboard.oneExpense", "1 expense in this period"],
    ["account.dashboard.averagePerDay", "Average / active day"],
    ["account.dashboard.categoryBars", "Top categories"],
    ["account.debts.directions.owedByMe", "I owe"],
    ["account.debts.emptyDescription", "Track money you owe or money others owe you."],
    ["account.recurring.deactivate", "Pause"],
    ["account.recurring.frequencies.yearly", "Yearly"],
    ["account.settings.noSettings", "No settings found. Please sign in to configure your account."],
    ["account.settings.spokenLanguage.title", "Spoken Language"],
    ["account.settings.currencies.searchPlaceholder", "Search currencies..."],
    ["account.settings.wallets.goalLabel", "Goal"],
    ["account.integrations.httpsRequired", "URL must start with https://"],
    [
      "account.integrations.webhookDescription",
      "Get notified via HTTP POST when expenses are created, updated, or deleted. Works with Zapier, Make, n8n, or any custom API.",
    ],
    ["account.integrations.events", "Events: expense.created, expense.updated, expense.deleted"],
    ["nav.howItWorks", "How It Works"],
    ["nav.toggleDarkMode", "Toggle dark mode"],
    ["support.formSending", "Sending..."],
    ["support.errorText", "Something went wrong. Please try again or email us directly."],
    ["support.successText", "We'll get back to you as soon as possible."],
  ];

  it.each(english)("en %s", (key, text) => {
    expect(flat.en.get(key)).toBe(text);
  });

  // The rows that every locale must carry exactly.
  const telling: [string, Record<LocaleCode, string>][] = [
    ["account.nav.expenses", { en: "Home", es: "Home", fr: "Home", ar: "Home" }],
    [
      "account.signOut",
      { en: "Sign out", es: "Cerrar sesión", fr: "Déconnexion", ar: "تسجيل الخروج" },
    ],
    ["account.themeSystem", { en: "System", es: "Sistema", fr: "Système", ar: "النظام" }],
    [
      "account.dateFilter.last7Days",
      { en: "Last 7 days", es: "Últimos 7 días", fr: "7 derniers jours", ar: "آخر 7 أيام" },
    ],
    [
      "account.dateFilter.lastYear",
      { en: "This year", es: "Este año", fr: "Cette année", ar: "هذه السنة" },
    ],
    [
      "account.expenses.noExpenses",
      {
        en: "No expenses yet",
        es: "Sin gastos aún",
        fr: "Pas encore de dépenses",
        ar: "لا توجد مصاريف بعد",
      },
    ],
    [
      "account.expenses.pageStatus",
      {
        en: "Page {page} of {total}",
        es: "Página {page} de {total}",
        fr: "Page {page} sur {total}",
        ar: "الصفحة {page} من {total}",
      },
    ],
    [
      "account.expenses.ofGoal",
      { en: "of {goal}", es: "de {goal}", fr: "sur {goal}", ar: "من {goal}" },
    ],
    [
      "account.dashboard.expenseCount",
      {
        en: "{count} expenses in this period",
        es: "{count} gastos en este periodo",
        fr: "{count} dépenses sur cette période",
        ar: "{count} مصاريف في هذه الفترة",
      },
    ],
    [
      "account.voiceExpense.savedDescription",
      {
        en: "{count} item(s) synced.",
        es: "{count} elemento(s) sincronizado(s).",
        fr: "{count} élément(s) synchronisé(s).",
        ar: "تمت مزامنة {count} عنصر.",
      },
    ],
    [
      "account.recurring.next",
      { en: "Next: {date}", es: "Próximo: {date}", fr: "Prochaine : {date}", ar: "القادم: {date}" },
    ],
    [
      "desktop.updater.downloading",
      {
        en: "Downloading… {progress}%",
        es: "Descargando… {progress}%",
        fr: "Téléchargement… {progress}%",
        ar: "جارٍ التنزيل… {progress}%",
      },
    ],
    [
      "account.expenses.deleteDescription",
      {
        en: "Are you sure you want to delete this expense? This action cannot be undone.",
        es: "¿Estás seguro de que quieres eliminar este gasto? Esta acción no se puede deshacer.",
        fr: "Es-tu sûr de vouloir supprimer cette dépense ? Cette action est irréversible.",
        ar: "هل أنت متأكد أنك تريد حذف هذا المصروف؟ لا يمكن التراجع عن هذا الإجراء.",
      },
    ],
    [
      "account.settings.deleteTitle",
      {
        en: "Delete “{name}”?",
        es: "¿Eliminar «{name}»?",
        fr: "Supprimer « {name} » ?",
        ar: "حذف «{name}»؟",
      },
    ],
    [
      "account.settings.deleteCount",
      {
        en: "Expenses that use it: {count}",
        es: "Gastos que la usan: {count}",
        fr: "Dépenses concernées : {count}",
        ar: "المصاريف التي تستخدمه: {count}",
      },
    ],
    // Accessible labels of the landing page's voice demonstration.
    [
      "home.demoPrevious",
      {
        en: "Previous example",
        es: "Ejemplo anterior",
        fr: "Exemple précédent",
        ar: "المثال السابق",
      },
    ],
    [
      "home.demoNext",
      { en: "Next example", es: "Ejemplo siguiente", fr: "Exemple suivant", ar: "المثال التالي" },
    ],
  ];

  it.each(telling)("%s reads exactly as the product has it in every locale", (key, texts) => {
    for (const locale of locales) expect(flat[locale].get(key), locale).toBe(texts[locale]);
  });

  it("keeps the English labels of Home, Stats and the Dashboard section in every locale", () => {
    for (const locale of locales) {
      expect(flat[locale].get("account.nav.expenses"), locale).toBe("Home");
      expect(flat[locale].get("account.nav.dashboard"), locale).toBe("Stats");
      expect(flat[locale].get("account.expenses.title"), locale).toBe("Home");
      expect(flat[locale].get("account.expenses.dashboardSectionTitle"), locale).toBe("Dashboard");
    }
  });

  it("translates the other locales instead of copying English phrases", () => {
    // Single words may be spelled alike ("Date", "Note", "Transport"); phrases may not.
    for (const locale of ["es", "fr", "ar"] as const) {
      const copied = [...flat.en]
        .filter(([, message]) => {
          const words = message.replace(/\{[^}]*\}/g, " ").split(/\s+/);
          return words.filter((w) => /[A-Za-z]{2}/.test(w)).length >= 2;
        })
        .filter(([key, message]) => flat[locale].get(key) === message)
        .map(([key]) => key);
      expect(copied, locale).toEqual([]);
    }
  });

  it("writes Arabic messages in Arabic script", () => {
    const latinOnly = [...flat.ar]
      .filter(([, message]) => !/[\u0600-\u06FF]/.test(message))
      .map(([key]) => key)
      .filter((key) => /[A-Za-z]{3}/.test((flat.en.get(key) ?? "").replace(/\{[^}]*\}/g, "")));
    expect(latinOnly.sort()).toEqual(
      [
        "account.nav.expenses",
        "account.nav.dashboard",
        "account.expenses.title",
        "account.expenses.dashboardSectionTitle",
        "account.integrations.urlPlaceholder",
        "signIn.emailPlaceholder",
        "support.formEmailPlaceholder",
      ].sort(),
    );
  });

  it("addresses the user informally in Spanish and French", () => {
    const formalEs = [...flat.es].filter(([, m]) => /\busted(es)?\b/i.test(m)).map(([k]) => k);
    const formalFr = [...flat.fr]
      .filter(([, m]) => /(^|[^\p{L}])(vous|votre|vos)(?![\p{L}])/iu.test(m))
      .map(([k]) => k);
    expect(formalEs).toEqual([]);
    expect(formalFr).toEqual([]);
  });
});

describe("French typography", () => {
  const french = [...flat.fr];

  it("uses no non-breaking or thin spaces", () => {
    const bad = french.filter(([, m]) => /[\u00A0\u202F\u2007\u2009]/.test(m)).map(([k]) => k);
    expect(bad).toEqual([]);
  });

  it('puts a plain space before every "?" and every ":" that ends a phrase', () => {
    const bad: string[] = [];
    for (const [key, message] of french) {
      for (const match of message.matchAll(/\?|:(?=\s|$)/g)) {
        const index = match.index ?? 0;
        if (index === 0 || message[index - 1] !== " " || message[index - 2] === " ") {
          bad.push(`${key}: ${message}`);
        }
      }
    }
    expect(bad).toEqual([]);
  });

  it('spaces "Montant :" and "Supprimer ?" style texts this way (checks the check)', () => {
    expect(flat.fr.get("account.recurring.next")).toContain("Prochaine : ");
    expect(flat.fr.get("account.expenses.deleteDescription")).toContain("dépense ? ");
  });
});

describe("keys used by the interface code", () => {
  const srcRoot = fileURLToPath(new URL("..", import.meta.url));
  const groupRoots = [
    "account",
    "signIn",
    "desktop",
    "nav",
    "footer",
    "home",
    "support",
    "privacy",
    "terms",
    "deleteAccount",
  ];
  const enPaths = new Set(allPaths(catalogues.en));

  function sourceFiles(dir: string): string[] {
    const out: string[] = [];
    let entries: string[] = [];
    try {
      entries = readdirSync(dir);
    } catch {
      return out; // a folder removed while we walk it
    }
    for (const name of entries) {
      if (name === "node_modules" || name.startsWith(".")) continue;
      const path = join(dir, name);
      let isDir = false;
      try {
        isDir = statSync(path).isDirectory();
      } catch {
        continue;
      }
      if (isDir) out.push(...sourceFiles(path));
      else if (
        /\.(ts|tsx)$/.test(name) &&
        !/\.test\.(ts|tsx)$/.test(name) &&
        !name.endsWith(".d.ts")
      ) {
        out.push(path);
      }
    }
    return out;
  }

  /** The keys that one source file asks for, each with the namespaces it may be relative to. */
  function lookups(source: string): { key: string; namespaces: string[] }[] {
    // Translator bindings: `const t = useTranslations("account.expenses")`, also getTranslations.
    const bindings = new Map<string, string[]>();
    const bindingPattern =
      /\b(?:const|let|var)\s+([A-Za-z_$][\w$]*)\s*=\s*(?:await\s+)?(?:useTranslations|getTranslations)\s*\(\s*(?:(["'])([^"'`$]*)\2)?\s*\)/g;
    for (const m of source.matchAll(bindingPattern)) {
      const list = bindings.get(m[1]) ?? [];
      list.push(m[3] ?? "");
      bindings.set(m[1], list);
    }
    // A translator bound to a computed namespace cannot be checked; its name is left alone.
    const computed =
      /\b(?:const|let|var)\s+([A-Za-z_$][\w$]*)\s*=\s*(?:await\s+)?(?:useTranslations|getTranslations)\s*\(\s*(?![\s"')])/g;
    for (const m of source.matchAll(computed)) bindings.delete(m[1]);
    const found: { key: string; namespaces: string[] }[] = [];
    // Called in place: `useTranslations("nav")("signIn")`.
    const inPlace =
      /\b(?:useTranslations|getTranslations)\s*\(\s*(["'])([^"'`$]*)\1\s*\)\s*\(\s*(["'])([^"'`$\\]+)\3/g;
    for (const m of source.matchAll(inPlace)) found.push({ key: m[4], namespaces: [m[2]] });
    for (const [name, namespaces] of bindings) {
      const escaped = name.replace(/\$/g, "\\$");
      const callPattern = new RegExp(
        `(?<![\\w$.])${escaped}(?:\\.(?:rich|markup|raw))?\\s*\\(\\s*(["'])([^"'\`$\\\\]+)\\1\\s*[,)]`,
        "g",
      );
      for (const m of source.matchAll(callPattern)) found.push({ key: m[2], namespaces });
    }
    // Full dotted keys written out as string literals (tables of label keys and the like).
    const literal = new RegExp(
      `(["'\`])((?:${groupRoots.join("|")})(?:\\.[A-Za-z0-9]+){1,})\\1`,
      "g",
    );
    for (const m of source.matchAll(literal)) found.push({ key: m[2], namespaces: [""] });
    return found;
  }

  it("finds the interface sources", () => {
    expect(sourceFiles(srcRoot).some((f) => f.endsWith("catalogues.ts"))).toBe(true);
  });

  it("resolves every key looked up in code", () => {
    const missing: string[] = [];
    for (const file of sourceFiles(srcRoot)) {
      let source = "";
      try {
        source = readFileSync(file, "utf8");
      } catch {
        continue;
      }
      for (const { key, namespaces } of lookups(source)) {
        const resolves = namespaces.some((ns) => enPaths.has(ns ? `${ns}.${key}` : key));
        if (!resolves) {
          missing.push(
            `${relative(srcRoot, file)}: ${namespaces.map((ns) => (ns ? `${ns}.` : "")).join("|")}${key}`,
          );
        }
      }
    }
    expect(missing).toEqual([]);
  });

  it("catches a key that the catalogue lacks (checks the scanner)", () => {
    const sample = [
      'const t = useTranslations("account.expenses");',
      't("pageStatus", { page: 1, total: 2 });',
      't("noSuchKey");',
      "t(`dynamic.${x}`);",
      'const tf = useTranslations("account.dateFilter");',
      'tf.rich("today");',
      'const label = "account.nav.debts";',
      'const wrong = "account.nav.nowhere";',
      'useTranslations("nav")("signUp");',
      "const g = useTranslations(group);",
      'g("anything");',
    ].join("\n");
    const unresolved = lookups(sample)
      .filter(
        ({ key, namespaces }) => !namespaces.some((ns) => enPaths.has(ns ? `${ns}.${key}` : key)),
      )
      .map(({ key }) => key);
    expect(unresolved.sort()).toEqual(["account.nav.nowhere", "noSuchKey", "signUp"]);
    // Six lookups plus the two dotted namespace literals, which name groups; `g` is skipped.
    expect(lookups(sample)).toHaveLength(8);
  });
});
