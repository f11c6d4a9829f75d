// The icon table: symbol names stored in a category's or wallet's `icon` column → glyphs.
import { forwardRef } from "react";
import {
  Banknote,
  Bone,
  Book,
  Briefcase,
  Bus,
  Car,
  Coffee,
  CreditCard,
  Dumbbell,
  Fuel,
  Gamepad2,
  Gift,
  GraduationCap,
  Heart,
  House,
  Music,
  PlaneTakeoff,
  Scissors,
  ShoppingBag,
  ShoppingCart,
  Smartphone,
  Stethoscope,
  Tag,
  Tv,
  User,
  UtensilsCrossed,
  Wallet,
  Zap,
  type LucideIcon,
  type LucideProps,
} from "lucide-react";

/** A money bag drawn in the same stroke style as the rest of the set. */
export const MoneyBag = forwardRef<SVGSVGElement, LucideProps>(function MoneyBag(
  { size = 24, color = "currentColor", strokeWidth = 2, className, ...props },
  ref,
) {
  return (
    <svg
      ref={ref}
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke={color}
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      className={["lucide", "lucide-money-bag", className].filter(Boolean).join(" ")}
      {...props}
    >
      <path d="M9 3h6l-1.5 3h-3z" />
      <path d="M10.5 6C6 8.5 4 12.5 4 16c0 3 2 5 5 5h6c3 0 5-2 5-5 0-3.5-2-7.5-6.5-10" />
      <path d="M14 11.5c-.4-.6-1.1-1-2-1-1.1 0-2 .7-2 1.5s.9 1.3 2 1.5 2 .7 2 1.5-.9 1.5-2 1.5c-.9 0-1.6-.4-2-1" />
      <path d="M12 9.5v1M12 16.5v1" />
    </svg>
  );
}) as unknown as LucideIcon;

export const iconTable: Readonly<Record<string, LucideIcon>> = {
  "cart.fill": ShoppingCart,
  "car.fill": Car,
  "fork.knife": UtensilsCrossed,
  "bolt.fill": Zap,
  "tv.fill": Tv,
  "heart.fill": Heart,
  "bag.fill": ShoppingBag,
  "tag.fill": Tag,
  "person.fill": User,
  "briefcase.fill": Briefcase,
  "wallet.bifold.fill": Wallet,
  "house.fill": House,
  airplane: PlaneTakeoff,
  "gift.fill": Gift,
  "music.note": Music,
  "cup.and.saucer.fill": Coffee,
  "dumbbell.fill": Dumbbell,
  "graduationcap.fill": GraduationCap,
  stethoscope: Stethoscope,
  "gamecontroller.fill": Gamepad2,
  "bus.fill": Bus,
  "fuelpump.fill": Fuel,
  iphone: Smartphone,
  "pawprint.fill": Bone,
  scissors: Scissors,
  "book.fill": Book,
  "creditcard.fill": CreditCard,
  "banknote.fill": Banknote,
  "piggybank.fill": MoneyBag,
};

export const iconNames: readonly string[] = Object.keys(iconTable);

/** The glyph of a symbol name; the tag for names outside the table, empty or missing. */
export function resolveIcon(name: string | null | undefined): LucideIcon {
  if (!name || !Object.prototype.hasOwnProperty.call(iconTable, name)) return Tag;
  return iconTable[name];
}
