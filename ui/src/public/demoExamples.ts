// The voice demonstration's examples, one set per interface locale, and its timing rules.
import type { Locale } from "@/i18n/locales";

export type DemoIcon = "restaurant" | "fuel" | "groceries" | "cinema" | "shoes" | "coffee" | "train" | "taxi" | "breakfast";

export interface DemoExample {
  sentence: string;
  item: string;
  amount: string;
  category: string;
  day: string;
  icon: DemoIcon;
}

export interface DemoSet {
  label: string;
  examples: readonly DemoExample[];
}

export const TYPING_DELAY_MS = 300;
export const TYPING_STEP_MS = 24;
export const ADVANCE_MS = 6800;
export const SWIPE_MIN_PX = 48;
export const BAR_HEIGHTS = [22, 38, 54, 34, 66, 48, 28, 58, 42, 24, 46, 32] as const;
export const BAR_PERIOD_S = 1.15;
export const BAR_PERIOD_REDUCED_S = 1.75;
export const BAR_STAGGER_MS = 70;

const sets: Record<Locale, DemoSet> = {
  en: {
    label: "🌍 International",
    examples: [
      { sentence: "I had lunch with Thomas today and the restaurant bill came to 25 euros.", item: "Lunch with Thomas", amount: "€25.00", category: "Restaurant", day: "Today", icon: "restaurant" },
      { sentence: "I filled up the car on my way home yesterday and paid 62 dollars.", item: "Fuel", amount: "$62.00", category: "Transport", day: "Yesterday", icon: "fuel" },
      { sentence: "This morning I picked up groceries for the week and spent about 84 pounds.", item: "Weekly groceries", amount: "£84.00", category: "Groceries", day: "Today", icon: "groceries" },
      { sentence: "I bought two cinema tickets for Friday night and they were 28 euros altogether.", item: "Cinema tickets", amount: "€28.00", category: "Entertainment", day: "Today", icon: "cinema" },
    ],
  },
  fr: {
    label: "🇫🇷 France",
    examples: [
      { sentence: "Aujourd'hui, j'ai déjeuné avec Thomas au restaurant et ça nous a coûté 25 euros.", item: "Déjeuner avec Thomas", amount: "25,00 €", category: "Restaurant", day: "Aujourd'hui", icon: "restaurant" },
      { sentence: "Je suis passé chez Decathlon prendre des chaussures de running à 69 euros 99.", item: "Chaussures chez Decathlon", amount: "69,99 €", category: "Shopping", day: "Aujourd'hui", icon: "shoes" },
      { sentence: "J'ai fait les courses chez Carrefour ce matin, j'en ai eu pour 46 euros.", item: "Courses chez Carrefour", amount: "46,00 €", category: "Courses", day: "Aujourd'hui", icon: "groceries" },
      { sentence: "Hier matin, j'ai pris un café et un croissant à la boulangerie pour 5 euros 80.", item: "Café et croissant", amount: "5,80 €", category: "Café", day: "Hier", icon: "coffee" },
    ],
  },
  es: {
    label: "🇪🇸 España",
    examples: [
      { sentence: "Esta mañana he hecho la compra en Mercadona y me ha costado 43 euros con 20.", item: "Compra en Mercadona", amount: "43,20 €", category: "Supermercado", day: "Hoy", icon: "groceries" },
      { sentence: "Ayer cené de tapas con Lucía y al final pagué 32 euros.", item: "Tapas con Lucía", amount: "32,00 €", category: "Restaurante", day: "Ayer", icon: "restaurant" },
      { sentence: "He comprado un billete de Renfe para ir a Madrid el viernes por 58 euros.", item: "Billete Renfe a Madrid", amount: "58,00 €", category: "Transporte", day: "Hoy", icon: "train" },
      { sentence: "Pasé por Decathlon a por unas zapatillas y me costaron 69 euros con 99.", item: "Zapatillas en Decathlon", amount: "69,99 €", category: "Compras", day: "Hoy", icon: "shoes" },
    ],
  },
  ar: {
    label: "🇲🇦 المغرب",
    examples: [
      { sentence: "اليوم درت القاضية من مرجان وخلصت ربعمية وثلاثين درهم.", item: "القاضية من مرجان", amount: "430 د.م.", category: "مشتريات البيت", day: "اليوم", icon: "groceries" },
      { sentence: "خديت جوج مسمنات وقهوة هاد الصباح وخلصت ربعة وعشرين درهم.", item: "مسمن وقهوة", amount: "24 د.م.", category: "فطور", day: "اليوم", icon: "breakfast" },
      { sentence: "Hier soir, j'ai pris inDrive pour rentrer à la maison et j'ai payé 27 dirhams.", item: "Trajet inDrive", amount: "27 د.م.", category: "Transport", day: "Hier", icon: "taxi" },
      { sentence: "Je suis passé chez BIM prendre quelques courses et j'en ai eu pour 96 dirhams.", item: "Courses chez BIM", amount: "96 د.م.", category: "Courses", day: "Aujourd'hui", icon: "groceries" },
    ],
  },
};

/** The set shown for an interface locale; a locale without its own set shows the international one. */
export function demoSetFor(locale: string): DemoSet {
  return (sets as Record<string, DemoSet | undefined>)[locale] ?? sets.en;
}

/** The index after moving by `delta` through `count` examples, wrapping at both ends. */
export function step(index: number, delta: number, count: number): number {
  if (count <= 0) return 0;
  return (((index + delta) % count) + count) % count;
}

/** What a pointer gesture from `startX` to `endX` does: -1 previous, +1 next, 0 nothing. */
export function swipeStep(startX: number, endX: number): -1 | 0 | 1 {
  const dx = endX - startX;
  if (dx >= SWIPE_MIN_PX) return -1;
  if (dx <= -SWIPE_MIN_PX) return 1;
  return 0;
}
