-- Bounds that keep stored money, texts and dates sound and drawable, whatever client writes.
-- The interface explains the same bounds before Save (ui/src/lib/limits.ts), and ai-process holds
-- its answers to them (server/src/functions/input_limits.h).
--
--   amount          0 < amount <= 10^12. With two decimals that is 10^14 hundredths, exact in the
--                   interface's numbers (2^53), so sums stay exact to the cent, and the widest
--                   value still fits the Total card and the ring's centre.
--   item, description   at most 200 characters     merchant, person   at most 100
--   note            at most 1000                   raw_transcript     at most 10000
--   dates           1900-01-01 to 2100-12-31 (a date outside is a typing slip; the form also asks
--                   for a second look at dates more than a year ahead or decades back)
--
-- Rows stored before these bounds are kept as they are (NOT VALID): only new and changed rows are
-- checked, so no existing data is lost or blocks the migration.

alter table public.expenses
  add constraint expenses_amount_at_most_1e12 check (amount <= 1000000000000) not valid,
  add constraint expenses_item_at_most_200_characters check (char_length(item) <= 200) not valid,
  add constraint expenses_merchant_at_most_100_characters
    check (merchant is null or char_length(merchant) <= 100) not valid,
  add constraint expenses_note_at_most_1000_characters
    check (note is null or char_length(note) <= 1000) not valid,
  add constraint expenses_raw_transcript_at_most_10000_characters
    check (raw_transcript is null or char_length(raw_transcript) <= 10000) not valid,
  add constraint expenses_date_between_1900_and_2100
    check (date between date '1900-01-01' and date '2100-12-31') not valid;

alter table public.debts
  add constraint debts_amount_at_most_1e12 check (amount <= 1000000000000) not valid,
  add constraint debts_description_at_most_200_characters
    check (char_length(description) <= 200) not valid,
  add constraint debts_person_at_most_100_characters
    check (person is null or char_length(person) <= 100) not valid,
  add constraint debts_due_date_between_1900_and_2100
    check (due_date is null or due_date between date '1900-01-01' and date '2100-12-31') not valid;

alter table public.recurring_expenses
  add constraint recurring_expenses_amount_at_most_1e12 check (amount <= 1000000000000) not valid,
  add constraint recurring_expenses_item_at_most_200_characters
    check (char_length(item) <= 200) not valid,
  add constraint recurring_expenses_merchant_at_most_100_characters
    check (merchant is null or char_length(merchant) <= 100) not valid,
  add constraint recurring_expenses_note_at_most_1000_characters
    check (note is null or char_length(note) <= 1000) not valid,
  add constraint recurring_expenses_next_due_date_between_1900_and_2100
    check (next_due_date between date '1900-01-01' and date '2100-12-31') not valid;
