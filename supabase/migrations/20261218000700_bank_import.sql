-- Bank statement import: each imported expense remembers the import it came with (so that the
-- import can be taken back as a whole) and the bank's reference of its transaction (so that a
-- statement read twice stores nothing the second time). Hand-made and spoken expenses leave both
-- null. Neither column is part of the CSV export or of the webhook's notification.

alter table public.expenses
  add column import_id text,
  add column bank_ref text,
  add constraint expenses_import_id_at_most_100_characters
    check (import_id is null or char_length(import_id) <= 100),
  add constraint expenses_bank_ref_at_most_400_characters
    check (bank_ref is null or char_length(bank_ref) <= 400);

-- One expense per bank transaction and user; rows without a reference never collide.
create unique index expenses_user_bank_ref_key on public.expenses (user_id, bank_ref);
create index expenses_user_import_idx on public.expenses (user_id, import_id) where import_id is not null;

-- Stores the reviewed rows of one statement in one transaction: all of them or, on any refusal
-- (a bound of the table, a missing user), none. Rows whose bank reference the user already has
-- are left out; the answer says how many rows were stored and which references were skipped.
-- Runs as the caller: row-level security applies as to any insert.
create function public.import_bank_expenses(p_import_id text, p_rows json) returns json
language plpgsql security invoker set search_path = '' as $$
declare
  uid uuid := auth.uid();
  stored integer;
  skipped json;
begin
  if uid is null then
    raise exception 'not signed in' using errcode = '42501';
  end if;
  if p_import_id is null or p_import_id = '' then
    raise exception 'an import needs an id' using errcode = '22023';
  end if;
  if json_typeof(p_rows) is distinct from 'array' then
    raise exception 'rows must be a list' using errcode = '22023';
  end if;

  if exists (select 1 from json_to_recordset(p_rows) as r(bank_ref text)
             where r.bank_ref is null or r.bank_ref = '') then
    raise exception 'every imported row needs a bank reference' using errcode = '22023';
  end if;

  with incoming as (
    select r.*, row_number() over () as n
    from json_to_recordset(p_rows) as r(
      id text, amount numeric, currency text, item text, category_id text, wallet_id text,
      merchant text, note text, date date, amount_usd numeric, bank_ref text)
  ), ins as (
    insert into public.expenses (id, user_id, amount, currency, item, category_id, wallet_id,
                                 merchant, note, date, amount_usd, import_id, bank_ref)
    select coalesce(i.id, gen_random_uuid()::text), uid, i.amount, i.currency, coalesce(i.item, ''),
           i.category_id, i.wallet_id, i.merchant, i.note, i.date, i.amount_usd, p_import_id,
           i.bank_ref
    from incoming i
    order by i.n
    on conflict (user_id, bank_ref) do nothing
    returning bank_ref
  )
  select (select count(*)::integer from ins),
         coalesce((select json_agg(i.bank_ref order by i.n) from incoming i
                   where i.bank_ref not in (select bank_ref from ins)), '[]')
    into stored, skipped;

  return json_build_object('import_id', p_import_id, 'stored', stored, 'skipped', skipped);
end $$;

-- Which of these references the user already has, deleted rows included: the review marks
-- those rows as imported before anything is sent.
create function public.known_bank_refs(p_refs json) returns json
language sql stable security invoker set search_path = '' as $$
  select coalesce(json_agg(e.bank_ref), '[]')
  from public.expenses e
  where e.user_id = auth.uid()
    and e.bank_ref in (select json_array_elements_text(p_refs));
$$;

revoke all on function public.import_bank_expenses(text, json) from public, anon;
revoke all on function public.known_bank_refs(json) from public, anon;
grant execute on function public.import_bank_expenses(text, json) to authenticated;
grant execute on function public.known_bank_refs(json) to authenticated;
