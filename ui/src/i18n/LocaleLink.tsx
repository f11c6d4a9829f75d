// An internal link written without the locale; the current locale is prefixed.
import { forwardRef } from "react";
import { Link, type LinkProps } from "react-router";
import { localizePath } from "./locales";
import { useCurrentLocale } from "./useLocale";

export interface LocaleLinkProps extends Omit<LinkProps, "to"> {
  to: string;
}

export const LocaleLink = forwardRef<HTMLAnchorElement, LocaleLinkProps>(function LocaleLink({ to, ...rest }, ref) {
  const locale = useCurrentLocale();
  return <Link ref={ref} to={localizePath(to, locale)} {...rest} />;
});
