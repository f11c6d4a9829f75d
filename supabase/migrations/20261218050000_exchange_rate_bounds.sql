-- Exchange rates are refreshed by the backend from a published source. `as_of` is the day the
-- source dates a rate from (the Currencies settings show it to the user); a rate's row keeps
-- its day when a refresh leaves that currency out. The bounds are those the refresh itself
-- holds to: no writer can store a rate that no currency has (zero, negative, or beyond them).
-- Rows already stored are not checked (a project's own rates must not stop its migrations);
-- every later write is.

alter table public.exchange_rates
  add constraint exchange_rates_rate_in_bounds
  check (rate_to_usd >= 0.001 and rate_to_usd <= 10000000) not valid;

comment on column public.exchange_rates.rate_to_usd is
  'Units of the currency per one US dollar.';
comment on column public.exchange_rates.as_of is
  'The day the rates source dates this rate from.';
