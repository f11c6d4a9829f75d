-- Import of one account's data from its export file (format "pennix-account", version 1) into
-- the signed-in account, in one transaction: the whole file is checked first, and any damaged
-- row refuses the whole file with nothing written.
--
-- Runs as the caller (security invoker): row-level security decides every read and write, and
-- every row is written with user_id = auth.uid(), whatever the file says.
--
-- Identifiers: a row keeps its id when the id is free; otherwise it gets a new one. A category or
-- wallet whose id the account already has is the same row when the name is the same too (the
-- starter rows "food", "other", "personal", ... are in every account): it is merged, taking the
-- file's icon, colour, description, enabled flag, order and goal, and nothing is added. With
-- another name it is another category that happens to share an id, and is added under a new id.
-- Expenses and recurring payments follow their category and wallet to the id they end with.
--
-- Settings are merged: the file's currencies come first (its main currency becomes the
-- account's) followed by the account's others; dictionary words and correction patterns are
-- joined; the spoken language is the file's when it names one known here; the webhook address is
-- taken only when the account has none, and only after the rows are in, so importing does not
-- announce the file's expenses to the file's address.
--
-- The checks are the ones the database and the interface hold every row to (amounts, dates,
-- text lengths, the choice columns) and the file's own shape (known fields only, the right JSON
-- types, no id twice in one list).

create schema if not exists account_file;
revoke all on schema account_file from public;
grant usage on schema account_file to authenticated;

-- Whether day d exists in month m of year y.
create function account_file.day_in_month(y integer, m integer, d integer) returns boolean
language sql immutable as $$
  select m between 1 and 12 and d >= 1 and d <= case
    when m = 2 then case when (y % 4 = 0 and y % 100 <> 0) or y % 400 = 0 then 29 else 28 end
    when m in (4, 6, 9, 11) then 30
    else 31 end
$$;

-- A calendar date YYYY-MM-DD that exists, between 1900-01-01 and 2100-12-31. (translate() in
-- place of a regular expression: the checks run over every row of a large file.)
create function account_file.is_date(s text) returns boolean
language sql immutable as $$
  select case
    when s is null or translate(s, '0123456789', '9999999999') <> '9999-99-99' then false
    when s < '1900-01-01' or s > '2100-12-31' then false
    else account_file.day_in_month(substr(s, 1, 4)::int, substr(s, 6, 2)::int, substr(s, 9, 2)::int)
  end
$$;

create function account_file.time_zone_part(t text) returns text
language sql immutable as $$
  select case when left(t, 1) = '.' then ltrim(substr(t, 2), '9') else t end
$$;

-- What follows the seconds of a time, its digits written as 9: an optional fraction of one to six
-- digits, then Z or an offset.
create function account_file.time_tail(t text) returns boolean
language sql immutable as $$
  select char_length(t) - char_length(account_file.time_zone_part(t)) in (0, 2, 3, 4, 5, 6, 7)
     and account_file.time_zone_part(t) in ('Z', '+99:99', '-99:99', '+9999', '-9999', '+99', '-99')
$$;

-- An ISO 8601 time with its offset, as clients write it ("…T…Z" with milliseconds).
create function account_file.is_timestamp(s text) returns boolean
language sql immutable as $$
  select case
    when s is null or char_length(s) not between 20 and 32 then false
    when translate(substr(s, 1, 19), '0123456789', '9999999999') <> '9999-99-99T99:99:99' then false
    when substr(s, 12, 2)::int > 23 or substr(s, 15, 2)::int > 59 or substr(s, 18, 2)::int > 59 then false
    when not account_file.time_tail(translate(substr(s, 20), '0123456789', '9999999999')) then false
    else account_file.is_date(substr(s, 1, 10))
  end
$$;

-- The checks of one value. `v` is the member as it is in the file: SQL null when the member is
-- missing, JSON null when it is null. Each answers true when the value is refused.
create function account_file.bad_text(v jsonb, required boolean, nullable boolean, max_length integer)
returns boolean language sql immutable as $$
  select case
    when v is null then required
    when jsonb_typeof(v) = 'null' then not nullable
    when jsonb_typeof(v) <> 'string' then true
    when max_length is not null then char_length(v #>> '{}') > max_length
    else false
  end
$$;

create function account_file.bad_pattern(v jsonb, required boolean, nullable boolean, pattern text)
returns boolean language sql immutable as $$
  select case
    when v is null then required
    when jsonb_typeof(v) = 'null' then not nullable
    when jsonb_typeof(v) <> 'string' then true
    else (v #>> '{}') !~ pattern
  end
$$;

create function account_file.bad_choice(v jsonb, required boolean, choices text[])
returns boolean language sql immutable as $$
  select case
    when v is null then required
    when jsonb_typeof(v) <> 'string' then true
    else (v #>> '{}') <> all (choices)
  end
$$;

-- A number within [lo, hi] (lo excluded when lo_open); null bounds are open.
create function account_file.bad_number(v jsonb, required boolean, nullable boolean,
                                        lo numeric, lo_open boolean, hi numeric)
returns boolean language sql immutable as $$
  select case
    when v is null then required
    when jsonb_typeof(v) = 'null' then not nullable
    when jsonb_typeof(v) <> 'number' then true
    when lo is not null and lo_open and (v #>> '{}')::numeric <= lo then true
    when lo is not null and (v #>> '{}')::numeric < lo then true
    when hi is not null and (v #>> '{}')::numeric > hi then true
    else false
  end
$$;

create function account_file.bad_integer(v jsonb, required boolean, nullable boolean, lo integer, hi integer)
returns boolean language sql immutable as $$
  select case
    when v is null then required
    when jsonb_typeof(v) = 'null' then not nullable
    when jsonb_typeof(v) <> 'number' then true
    when (v #>> '{}')::numeric <> trunc((v #>> '{}')::numeric) then true
    else (v #>> '{}')::numeric not between lo and hi
  end
$$;

create function account_file.bad_boolean(v jsonb, required boolean, nullable boolean)
returns boolean language sql immutable as $$
  select case
    when v is null then required
    when jsonb_typeof(v) = 'null' then not nullable
    else jsonb_typeof(v) <> 'boolean'
  end
$$;

create function account_file.bad_date(v jsonb, required boolean, nullable boolean)
returns boolean language sql immutable as $$
  select case
    when v is null then required
    when jsonb_typeof(v) = 'null' then not nullable
    when jsonb_typeof(v) <> 'string' then true
    else not account_file.is_date(v #>> '{}')
  end
$$;

create function account_file.bad_timestamp(v jsonb, required boolean, nullable boolean)
returns boolean language sql immutable as $$
  select case
    when v is null then required
    when jsonb_typeof(v) = 'null' then not nullable
    when jsonb_typeof(v) <> 'string' then true
    else not account_file.is_timestamp(v #>> '{}')
  end
$$;

create function account_file.known_fields(kind text) returns text[]
language sql immutable as $$
  -- user_id is allowed (the export names its account) and never used.
  select case kind
    when 'categories' then array['id', 'user_id', 'name', 'icon', 'color_hex', 'description', 'is_enabled',
                                 'sort_order', 'is_protected', 'created_at', 'updated_at']
    when 'wallets' then array['id', 'user_id', 'name', 'icon', 'color_hex', 'description', 'is_enabled',
                              'sort_order', 'is_protected', 'monthly_goal', 'created_at', 'updated_at']
    when 'expenses' then array['id', 'user_id', 'amount', 'currency', 'item', 'category_id', 'wallet_id',
                               'merchant', 'note', 'date', 'amount_usd', 'rate_to_usd', 'raw_transcript',
                               'created_at', 'updated_at']
    when 'debts' then array['id', 'user_id', 'amount', 'currency', 'description', 'person', 'direction',
                            'due_date', 'is_settled', 'settled_at', 'created_at', 'updated_at']
    when 'recurring_expenses' then array['id', 'user_id', 'amount', 'currency', 'item', 'category_id',
                                         'wallet_id', 'merchant', 'note', 'frequency', 'day_of_month',
                                         'next_due_date', 'is_active', 'created_at', 'updated_at']
  end
$$;

create function account_file.first_key(r jsonb) returns text
language sql immutable as $$
  select min(k) from jsonb_object_keys(r) k
$$;

-- The first field of a row that is refused ("row" when the row is no object, the name of an
-- unknown member, or the field whose value is wrong); null for a sound row.
-- One CASE of plain expressions, so that PostgreSQL inlines it (and the checks above) into the
-- query that runs it over every row of a list: tens of thousands of rows take a second or two.
create function account_file.row_problem(kind text, r jsonb) returns text
language sql immutable as $$
  select case
    when jsonb_typeof(r) <> 'object' then 'row'
    when (r - account_file.known_fields(kind)) <> '{}' then account_file.first_key(r - account_file.known_fields(kind))
    when account_file.bad_text(r -> 'id', true, false, null) or r ->> 'id' = '' then 'id'
    when account_file.bad_timestamp(r -> 'created_at', false, true) then 'created_at'
    when account_file.bad_timestamp(r -> 'updated_at', false, true) then 'updated_at'
    when kind not in ('categories', 'wallets') then case
      when account_file.bad_number(r -> 'amount', true, false, 0, true, 1000000000000) then 'amount'
      when account_file.bad_pattern(r -> 'currency', true, false, '^[A-Z]{3}$') then 'currency'
      -- debts
      when kind = 'debts' then case
        when account_file.bad_text(r -> 'description', false, false, 200) then 'description'
        when account_file.bad_text(r -> 'person', false, true, 100) then 'person'
        when account_file.bad_choice(r -> 'direction', false, array['unspecified', 'owed_by_me', 'owed_to_me']) then 'direction'
        when account_file.bad_date(r -> 'due_date', false, true) then 'due_date'
        when account_file.bad_boolean(r -> 'is_settled', false, true) then 'is_settled'
        when account_file.bad_timestamp(r -> 'settled_at', false, true) then 'settled_at'
      end
      -- expenses and recurring_expenses
      when account_file.bad_text(r -> 'item', false, false, 200) then 'item'
      when account_file.bad_text(r -> 'category_id', false, true, null) then 'category_id'
      when account_file.bad_text(r -> 'wallet_id', false, true, null) then 'wallet_id'
      when account_file.bad_text(r -> 'merchant', false, true, 100) then 'merchant'
      when account_file.bad_text(r -> 'note', false, true, 1000) then 'note'
      when kind = 'expenses' then case
        when account_file.bad_date(r -> 'date', true, false) then 'date'
        when account_file.bad_number(r -> 'amount_usd', false, true, 0, false, null) then 'amount_usd'
        when account_file.bad_number(r -> 'rate_to_usd', false, true, 0, true, null) then 'rate_to_usd'
        when account_file.bad_text(r -> 'raw_transcript', false, true, 10000) then 'raw_transcript'
      end
      when account_file.bad_choice(r -> 'frequency', true, array['weekly', 'monthly', 'quarterly', 'yearly']) then 'frequency'
      when account_file.bad_integer(r -> 'day_of_month', false, true, 1, 31) then 'day_of_month'
      when account_file.bad_date(r -> 'next_due_date', true, false) then 'next_due_date'
      when account_file.bad_boolean(r -> 'is_active', false, false) then 'is_active'
    end
    -- categories and wallets
    when account_file.bad_text(r -> 'name', true, false, null) then 'name'
    when account_file.bad_text(r -> 'icon', false, false, null) then 'icon'
    when account_file.bad_pattern(r -> 'color_hex', false, false, '^#[0-9A-Fa-f]{6}$') then 'color_hex'
    when account_file.bad_text(r -> 'description', false, true, null) then 'description'
    when account_file.bad_boolean(r -> 'is_enabled', false, false) then 'is_enabled'
    when account_file.bad_integer(r -> 'sort_order', false, false, -2147483648, 2147483647) then 'sort_order'
    when account_file.bad_boolean(r -> 'is_protected', false, true) then 'is_protected'
    when kind = 'wallets' and account_file.bad_number(r -> 'monthly_goal', false, true, 0, false, 1000000000000) then 'monthly_goal'
  end
$$;

-- Refuses the file: the message says what is wrong, the detail names where as JSON
-- ({"kind","index","field"}, index counted from 0).
create function account_file.refuse(message text, kind text default null, idx bigint default null,
                                    field text default null) returns void
language plpgsql as $$
begin
  raise exception using errcode = '22023', message = message,
    detail = json_build_object('kind', kind, 'index', idx, 'field', field)::text;
end $$;

create function account_file.check_settings(s jsonb) returns text
language plpgsql immutable as $$
declare
  extra text;
begin
  if s is null or jsonb_typeof(s) = 'null' then
    return null;
  end if;
  if jsonb_typeof(s) <> 'object' then
    return 'settings';
  end if;
  select k into extra from jsonb_object_keys(s) k
  where k <> all (array['user_id', 'enabled_currencies', 'spoken_language_variant_id', 'transcription_language',
                        'dictionary_words', 'correction_patterns', 'webhook_url'])
  limit 1;
  if extra is not null then return extra; end if;
  if s ? 'enabled_currencies' and jsonb_typeof(s -> 'enabled_currencies') <> 'null' and (
       jsonb_typeof(s -> 'enabled_currencies') <> 'array'
       or exists (select 1 from jsonb_array_elements(s -> 'enabled_currencies') c
                  where account_file.bad_pattern(c, true, false, '^[A-Z]{3}$'))) then
    return 'enabled_currencies';
  end if;
  if s ? 'dictionary_words' and jsonb_typeof(s -> 'dictionary_words') <> 'null' and (
       jsonb_typeof(s -> 'dictionary_words') <> 'array'
       or exists (select 1 from jsonb_array_elements(s -> 'dictionary_words') w
                  where account_file.bad_text(w, true, false, null))) then
    return 'dictionary_words';
  end if;
  if s ? 'correction_patterns' and jsonb_typeof(s -> 'correction_patterns') not in ('null', 'array') then
    return 'correction_patterns';
  end if;
  if account_file.bad_text(s -> 'spoken_language_variant_id', false, true, null) then return 'spoken_language_variant_id'; end if;
  if account_file.bad_text(s -> 'transcription_language', false, true, null) then return 'transcription_language'; end if;
  if account_file.bad_pattern(s -> 'webhook_url', false, true, '^https://') then return 'webhook_url'; end if;
  return null;
end $$;

grant execute on all functions in schema account_file to authenticated;

create function public.import_account(doc jsonb) returns jsonb
language plpgsql security invoker set search_path = '' as $$
declare
  uid uuid := auth.uid();
  kind text;
  bad record;
  extra text;
  cat_map jsonb := '{}';
  wal_map jsonb := '{}';
  counts jsonb := '{}';
  n_new bigint;
  n_moved bigint;
  n_merged bigint;
  mine public.settings;
  s jsonb;
begin
  if uid is null then
    raise exception using errcode = '42501', message = 'Only a signed-in user can import an account file.';
  end if;

  -- The file's shape -----------------------------------------------------------------------
  if doc is null or jsonb_typeof(doc) <> 'object' or doc ->> 'format' is distinct from 'pennix-account' then
    perform account_file.refuse('This is not a Pennix account file.');
  end if;
  if jsonb_typeof(doc -> 'version') is distinct from 'number' then
    perform account_file.refuse('The file has no version.', null, null, 'version');
  end if;
  if (doc ->> 'version')::numeric <> 1 then
    perform account_file.refuse(format('The file is of version %s; this program reads version 1.', doc ->> 'version'),
                                null, null, 'version');
  end if;
  select k into extra from jsonb_object_keys(doc) k
  where k <> all (array['format', 'version', 'exported_at', 'user_id', 'settings', 'categories', 'wallets',
                        'expenses', 'debts', 'recurring_expenses'])
  limit 1;
  if extra is not null then
    perform account_file.refuse(format('The file has an unknown part "%s".', extra), null, null, extra);
  end if;
  if account_file.bad_timestamp(doc -> 'exported_at', true, false) then
    perform account_file.refuse('The file has no export time.', null, null, 'exported_at');
  end if;

  foreach kind in array array['categories', 'wallets', 'expenses', 'debts', 'recurring_expenses'] loop
    if jsonb_typeof(doc -> kind) is distinct from 'array' then
      perform account_file.refuse(format('The file has no list of %s.', kind), kind);
    end if;
    select e.i - 1 as idx, p.field into bad
    from jsonb_array_elements(doc -> kind) with ordinality e(r, i)
    cross join lateral (select account_file.row_problem(kind, e.r) as field) p
    where p.field is not null
    order by e.i limit 1;
    if found then
      perform account_file.refuse(format('The file is damaged: %s row %s has a wrong %s.', kind, bad.idx + 1, bad.field),
                                  kind, bad.idx, bad.field);
    end if;
    select e.r ->> 'id' as id into bad
    from jsonb_array_elements(doc -> kind) e(r)
    group by e.r ->> 'id' having count(*) > 1 limit 1;
    if found then
      perform account_file.refuse(format('The file is damaged: %s has the id "%s" twice.', kind, bad.id), kind, null, 'id');
    end if;
  end loop;
  extra := account_file.check_settings(doc -> 'settings');
  if extra is not null then
    perform account_file.refuse(format('The file is damaged: its settings have a wrong %s.', extra), 'settings', null, extra);
  end if;

  -- Categories and wallets ----------------------------------------------------------------
  -- file id → id in the account, and whether that is a merge into an existing row.
  create temporary table if not exists pg_temp.account_import_rows (
    list text not null, file_id text not null, new_id text not null, merged boolean not null, r jsonb not null,
    primary key (list, file_id)
  ) on commit drop;
  delete from pg_temp.account_import_rows;

  insert into pg_temp.account_import_rows (list, file_id, new_id, merged, r)
  select 'categories', f.r ->> 'id',
         case when c.id is null or c.name = f.r ->> 'name' then f.r ->> 'id' else gen_random_uuid()::text end,
         c.id is not null and c.name = f.r ->> 'name', f.r
  from jsonb_array_elements(doc -> 'categories') f(r)
  left join public.categories c on c.user_id = uid and c.id = f.r ->> 'id';

  insert into pg_temp.account_import_rows (list, file_id, new_id, merged, r)
  select 'wallets', f.r ->> 'id',
         case when w.id is null or w.name = f.r ->> 'name' then f.r ->> 'id' else gen_random_uuid()::text end,
         w.id is not null and w.name = f.r ->> 'name', f.r
  from jsonb_array_elements(doc -> 'wallets') f(r)
  left join public.wallets w on w.user_id = uid and w.id = f.r ->> 'id';

  select coalesce(jsonb_object_agg(file_id, new_id), '{}') into cat_map
  from pg_temp.account_import_rows where list = 'categories';
  select coalesce(jsonb_object_agg(file_id, new_id), '{}') into wal_map
  from pg_temp.account_import_rows where list = 'wallets';

  update public.categories c set
    icon = coalesce(m.r ->> 'icon', c.icon),
    color_hex = coalesce(m.r ->> 'color_hex', c.color_hex),
    description = case when m.r ? 'description' then m.r ->> 'description' else c.description end,
    is_enabled = coalesce((m.r ->> 'is_enabled')::boolean, c.is_enabled),
    sort_order = coalesce((m.r ->> 'sort_order')::integer, c.sort_order),
    updated_at = now()
  from pg_temp.account_import_rows m
  where m.list = 'categories' and m.merged and c.user_id = uid and c.id = m.new_id;
  get diagnostics n_merged = row_count;
  insert into public.categories (user_id, id, name, icon, color_hex, description, is_enabled, sort_order,
                                 created_at, updated_at)
  select uid, m.new_id, m.r ->> 'name', coalesce(m.r ->> 'icon', 'tag.fill'), coalesce(m.r ->> 'color_hex', '#64748B'),
         m.r ->> 'description', coalesce((m.r ->> 'is_enabled')::boolean, true), coalesce((m.r ->> 'sort_order')::integer, 0),
         coalesce((m.r ->> 'created_at')::timestamptz, now()), coalesce((m.r ->> 'updated_at')::timestamptz, now())
  from pg_temp.account_import_rows m
  where m.list = 'categories' and not m.merged;
  get diagnostics n_new = row_count;
  select count(*) into n_moved from pg_temp.account_import_rows where list = 'categories' and new_id <> file_id;
  counts := counts || jsonb_build_object('categories', jsonb_build_object('added', n_new, 'merged', n_merged, 'renumbered', n_moved));

  update public.wallets w set
    icon = coalesce(m.r ->> 'icon', w.icon),
    color_hex = coalesce(m.r ->> 'color_hex', w.color_hex),
    description = case when m.r ? 'description' then m.r ->> 'description' else w.description end,
    is_enabled = coalesce((m.r ->> 'is_enabled')::boolean, w.is_enabled),
    sort_order = coalesce((m.r ->> 'sort_order')::integer, w.sort_order),
    monthly_goal = case when m.r ? 'monthly_goal' then (m.r ->> 'monthly_goal')::numeric else w.monthly_goal end,
    updated_at = now()
  from pg_temp.account_import_rows m
  where m.list = 'wallets' and m.merged and w.user_id = uid and w.id = m.new_id;
  get diagnostics n_merged = row_count;
  insert into public.wallets (user_id, id, name, icon, color_hex, description, is_enabled, sort_order, monthly_goal,
                              created_at, updated_at)
  select uid, m.new_id, m.r ->> 'name', coalesce(m.r ->> 'icon', 'wallet.bifold.fill'), coalesce(m.r ->> 'color_hex', '#3B82F6'),
         m.r ->> 'description', coalesce((m.r ->> 'is_enabled')::boolean, true), coalesce((m.r ->> 'sort_order')::integer, 0),
         (m.r ->> 'monthly_goal')::numeric,
         coalesce((m.r ->> 'created_at')::timestamptz, now()), coalesce((m.r ->> 'updated_at')::timestamptz, now())
  from pg_temp.account_import_rows m
  where m.list = 'wallets' and not m.merged;
  get diagnostics n_new = row_count;
  select count(*) into n_moved from pg_temp.account_import_rows where list = 'wallets' and new_id <> file_id;
  counts := counts || jsonb_build_object('wallets', jsonb_build_object('added', n_new, 'merged', n_merged, 'renumbered', n_moved));

  -- Expenses, debts, recurring payments ---------------------------------------------------
  -- Each row is first offered under its own id; the rows whose id is taken (in this account or,
  -- for expenses, whose ids are unique across accounts, in any) are then added under new ids.
  with f as (
    select e.r from jsonb_array_elements(doc -> 'expenses') e(r)
  ), fields as (
    select f.r ->> 'id' as id, (f.r ->> 'amount')::numeric as amount, f.r ->> 'currency' as currency,
           coalesce(f.r ->> 'item', '') as item,
           coalesce(cat_map ->> (f.r ->> 'category_id'), f.r ->> 'category_id') as category_id,
           coalesce(wal_map ->> (f.r ->> 'wallet_id'), f.r ->> 'wallet_id') as wallet_id,
           f.r ->> 'merchant' as merchant, f.r ->> 'note' as note, (f.r ->> 'date')::date as date,
           (f.r ->> 'amount_usd')::numeric as amount_usd, (f.r ->> 'rate_to_usd')::numeric as rate_to_usd,
           f.r ->> 'raw_transcript' as raw_transcript,
           coalesce((f.r ->> 'created_at')::timestamptz, now()) as created_at,
           coalesce((f.r ->> 'updated_at')::timestamptz, now()) as updated_at
    from f
  ), kept as (
    insert into public.expenses (id, user_id, amount, currency, item, category_id, wallet_id, merchant, note, date,
                                 amount_usd, rate_to_usd, raw_transcript, created_at, updated_at)
    select id, uid, amount, currency, item, category_id, wallet_id, merchant, note, date,
           amount_usd, rate_to_usd, raw_transcript, created_at, updated_at
    from fields
    on conflict (id) do nothing
    returning id
  ), moved as (
    insert into public.expenses (id, user_id, amount, currency, item, category_id, wallet_id, merchant, note, date,
                                 amount_usd, rate_to_usd, raw_transcript, created_at, updated_at)
    select gen_random_uuid()::text, uid, amount, currency, item, category_id, wallet_id, merchant, note, date,
           amount_usd, rate_to_usd, raw_transcript, created_at, updated_at
    from fields where not exists (select 1 from kept where kept.id = fields.id)
    returning id
  )
  select (select count(*) from kept), (select count(*) from moved) into n_new, n_moved;
  counts := counts || jsonb_build_object('expenses', jsonb_build_object('added', n_new + n_moved, 'renumbered', n_moved));

  with fields as (
    select e.r ->> 'id' as id, (e.r ->> 'amount')::numeric as amount, e.r ->> 'currency' as currency,
           coalesce(e.r ->> 'description', '') as description, e.r ->> 'person' as person,
           coalesce(e.r ->> 'direction', 'unspecified') as direction, (e.r ->> 'due_date')::date as due_date,
           coalesce((e.r ->> 'is_settled')::boolean, false) as is_settled,
           (e.r ->> 'settled_at')::timestamptz as settled_at,
           coalesce((e.r ->> 'created_at')::timestamptz, now()) as created_at,
           coalesce((e.r ->> 'updated_at')::timestamptz, now()) as updated_at
    from jsonb_array_elements(doc -> 'debts') e(r)
  ), kept as (
    insert into public.debts (id, user_id, amount, currency, description, person, direction, due_date, is_settled,
                              settled_at, created_at, updated_at)
    select id, uid, amount, currency, description, person, direction, due_date, is_settled, settled_at, created_at, updated_at
    from fields
    on conflict (id, user_id) do nothing
    returning id
  ), moved as (
    insert into public.debts (id, user_id, amount, currency, description, person, direction, due_date, is_settled,
                              settled_at, created_at, updated_at)
    select gen_random_uuid()::text, uid, amount, currency, description, person, direction, due_date, is_settled,
           settled_at, created_at, updated_at
    from fields where not exists (select 1 from kept where kept.id = fields.id)
    returning id
  )
  select (select count(*) from kept), (select count(*) from moved) into n_new, n_moved;
  counts := counts || jsonb_build_object('debts', jsonb_build_object('added', n_new + n_moved, 'renumbered', n_moved));

  with fields as (
    select e.r ->> 'id' as id, (e.r ->> 'amount')::numeric as amount, e.r ->> 'currency' as currency,
           coalesce(e.r ->> 'item', '') as item,
           coalesce(cat_map ->> (e.r ->> 'category_id'), e.r ->> 'category_id') as category_id,
           coalesce(wal_map ->> (e.r ->> 'wallet_id'), e.r ->> 'wallet_id') as wallet_id,
           e.r ->> 'merchant' as merchant, e.r ->> 'note' as note, e.r ->> 'frequency' as frequency,
           (e.r ->> 'day_of_month')::integer as day_of_month, (e.r ->> 'next_due_date')::date as next_due_date,
           coalesce((e.r ->> 'is_active')::boolean, true) as is_active,
           coalesce((e.r ->> 'created_at')::timestamptz, now()) as created_at,
           coalesce((e.r ->> 'updated_at')::timestamptz, now()) as updated_at
    from jsonb_array_elements(doc -> 'recurring_expenses') e(r)
  ), kept as (
    insert into public.recurring_expenses (id, user_id, amount, currency, item, category_id, wallet_id, merchant, note,
                                           frequency, day_of_month, next_due_date, is_active, created_at, updated_at)
    select id, uid, amount, currency, item, category_id, wallet_id, merchant, note, frequency, day_of_month,
           next_due_date, is_active, created_at, updated_at
    from fields
    on conflict (id, user_id) do nothing
    returning id
  ), moved as (
    insert into public.recurring_expenses (id, user_id, amount, currency, item, category_id, wallet_id, merchant, note,
                                           frequency, day_of_month, next_due_date, is_active, created_at, updated_at)
    select gen_random_uuid()::text, uid, amount, currency, item, category_id, wallet_id, merchant, note, frequency,
           day_of_month, next_due_date, is_active, created_at, updated_at
    from fields where not exists (select 1 from kept where kept.id = fields.id)
    returning id
  )
  select (select count(*) from kept), (select count(*) from moved) into n_new, n_moved;
  counts := counts || jsonb_build_object('recurring_expenses', jsonb_build_object('added', n_new + n_moved, 'renumbered', n_moved));

  -- Settings, last ---------------------------------------------------------------------------
  s := doc -> 'settings';
  if s is not null and jsonb_typeof(s) = 'object' then
    select * into mine from public.settings where user_id = uid;
    if not found then
      insert into public.settings (user_id) values (uid) returning * into mine;
    end if;
    update public.settings set
      enabled_currencies = case
        when jsonb_typeof(s -> 'enabled_currencies') = 'array' and jsonb_array_length(s -> 'enabled_currencies') > 0 then
          array(select code from (
                  select c.code, min(c.pos) as pos from (
                    select f.code, f.pos from jsonb_array_elements_text(s -> 'enabled_currencies') with ordinality f(code, pos)
                    union all
                    select a.code, 1000000 + a.pos from unnest(mine.enabled_currencies) with ordinality a(code, pos)
                  ) c group by c.code) o
                order by o.pos)
        else mine.enabled_currencies end,
      dictionary_words = case
        when jsonb_typeof(s -> 'dictionary_words') = 'array' then
          mine.dictionary_words || array(
            select d.w from (
              select f.w, min(f.pos) as pos from jsonb_array_elements_text(s -> 'dictionary_words') with ordinality f(w, pos)
              where f.w <> all (mine.dictionary_words) group by f.w) d
            order by d.pos)
        else mine.dictionary_words end,
      correction_patterns = case
        when jsonb_typeof(s -> 'correction_patterns') = 'array' and jsonb_typeof(mine.correction_patterns) = 'array' then
          mine.correction_patterns || coalesce((
            select jsonb_agg(p order by pos) from jsonb_array_elements(s -> 'correction_patterns') with ordinality f(p, pos)
            where not exists (select 1 from jsonb_array_elements(mine.correction_patterns) m(x) where m.x = f.p)), '[]')
        else mine.correction_patterns end,
      spoken_language_variant_id = coalesce(
        (select v.id from public.spoken_language_variants v where v.id = s ->> 'spoken_language_variant_id'),
        mine.spoken_language_variant_id),
      transcription_language = coalesce(s ->> 'transcription_language', mine.transcription_language),
      webhook_url = case when coalesce(mine.webhook_url, '') = '' then s ->> 'webhook_url' else mine.webhook_url end,
      updated_at = now()
    where user_id = uid;
  end if;

  return counts;
end $$;

revoke all on function public.import_account(jsonb) from public, anon;
grant execute on function public.import_account(jsonb) to authenticated;
