-- Pennix schema: the user-owned tables, the read-only reference tables, row-level security
-- and the trigger that prepares a new user's settings, categories and wallets.
-- Runs unchanged on a hosted project (auth.users, auth.uid(), roles anon and authenticated).

-- Reference tables ---------------------------------------------------------------------------

create table public.currencies (
  code text primary key check (code ~ '^[A-Z]{3}$'),
  symbol text not null,
  display_name text not null,
  spoken_forms text[] not null default '{}',
  is_popular boolean not null default false
);

-- Units of the currency per one US dollar.
create table public.exchange_rates (
  currency_code text primary key references public.currencies (code),
  rate_to_usd numeric not null check (rate_to_usd > 0),
  as_of date not null,
  updated_at timestamptz not null default now()
);

create table public.spoken_language_variants (
  id text primary key,
  localized_name text not null,
  display_name text not null,
  provider text not null,
  iso_language_code text not null,
  is_active boolean not null default true,
  sort_order integer not null default 0
);

-- User-owned tables --------------------------------------------------------------------------

create table public.categories (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null default gen_random_uuid()::text,
  name text not null,
  icon text not null default 'tag.fill',
  color_hex text not null default '#64748B' check (color_hex ~ '^#[0-9A-Fa-f]{6}$'),
  description text,
  is_enabled boolean not null default true,
  sort_order integer not null default 0,
  is_protected boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

create table public.wallets (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  id text not null default gen_random_uuid()::text,
  name text not null,
  icon text not null default 'wallet.bifold.fill',
  color_hex text not null default '#3B82F6' check (color_hex ~ '^#[0-9A-Fa-f]{6}$'),
  description text,
  is_enabled boolean not null default true,
  sort_order integer not null default 0,
  monthly_goal numeric check (monthly_goal is null or monthly_goal >= 0),
  is_protected boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  primary key (user_id, id)
);

-- The manual expense form sends no id: the key is made here.
create table public.expenses (
  id text primary key default gen_random_uuid()::text,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  amount numeric not null check (amount > 0),
  currency text not null check (currency ~ '^[A-Z]{3}$'),
  item text not null default '',
  category_id text,
  wallet_id text,
  merchant text,
  note text,
  date date not null default current_date,
  amount_usd numeric,
  rate_to_usd numeric,
  raw_transcript text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  deleted_at timestamptz
);
create index expenses_user_date_idx on public.expenses (user_id, date desc) where deleted_at is null;

create table public.debts (
  id text not null,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  amount numeric not null check (amount > 0),
  currency text not null check (currency ~ '^[A-Z]{3}$'),
  description text not null default '',
  person text,
  direction text not null default 'unspecified'
    check (direction in ('unspecified', 'owed_by_me', 'owed_to_me')),
  due_date date,
  is_settled boolean not null default false,
  settled_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  deleted_at timestamptz,
  primary key (id, user_id)
);
create index debts_user_idx on public.debts (user_id) where deleted_at is null;

create table public.recurring_expenses (
  id text not null,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  amount numeric not null check (amount > 0),
  currency text not null check (currency ~ '^[A-Z]{3}$'),
  item text not null default '',
  category_id text,
  wallet_id text,
  merchant text,
  note text,
  frequency text not null default 'monthly'
    check (frequency in ('weekly', 'monthly', 'quarterly', 'yearly')),
  day_of_month integer check (day_of_month between 1 and 31),
  next_due_date date not null,
  is_active boolean not null default true,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  deleted_at timestamptz,
  primary key (id, user_id)
);
create index recurring_expenses_user_idx on public.recurring_expenses (user_id) where deleted_at is null;

create table public.settings (
  user_id uuid primary key default auth.uid() references auth.users (id) on delete cascade,
  enabled_currencies text[] not null default '{USD,EUR,MAD}',
  spoken_language_variant_id text references public.spoken_language_variants (id) on delete set null,
  transcription_language text,
  dictionary_words text[] not null default '{}',
  correction_patterns jsonb not null default '[]',
  webhook_url text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

-- Access -------------------------------------------------------------------------------------
-- Signed-in users read the reference tables; nobody writes them through the API. Each user
-- reads and writes only rows whose user_id is their own, and cannot give a row to another user.

alter table public.currencies enable row level security;
alter table public.exchange_rates enable row level security;
alter table public.spoken_language_variants enable row level security;

revoke all on public.currencies, public.exchange_rates, public.spoken_language_variants from anon, authenticated;
grant select on public.currencies, public.exchange_rates, public.spoken_language_variants to authenticated;

create policy "signed-in users read currencies" on public.currencies
  for select to authenticated using (true);
create policy "signed-in users read exchange rates" on public.exchange_rates
  for select to authenticated using (true);
create policy "signed-in users read spoken language variants" on public.spoken_language_variants
  for select to authenticated using (true);

do $$
declare
  t text;
begin
  foreach t in array array['categories', 'wallets', 'expenses', 'debts', 'recurring_expenses', 'settings'] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('revoke all on public.%I from anon, authenticated', t);
    execute format('grant select, insert, update, delete on public.%I to authenticated', t);
    execute format('create policy "users read their own rows" on public.%I for select to authenticated '
                   'using (user_id = (select auth.uid()))', t);
    execute format('create policy "users insert their own rows" on public.%I for insert to authenticated '
                   'with check (user_id = (select auth.uid()))', t);
    execute format('create policy "users update their own rows" on public.%I for update to authenticated '
                   'using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()))', t);
    execute format('create policy "users delete their own rows" on public.%I for delete to authenticated '
                   'using (user_id = (select auth.uid()))', t);
  end loop;
end $$;

-- Protected rows stay: the starter "other" category and "personal" wallet cannot be deleted
-- by their users, and only the backend decides what is protected.
do $$
declare
  t text;
begin
  foreach t in array array['categories', 'wallets'] loop
    execute format('drop policy "users delete their own rows" on public.%I', t);
    execute format('create policy "users delete their own unprotected rows" on public.%I for delete '
                   'to authenticated using (user_id = (select auth.uid()) and not is_protected)', t);
  end loop;
end $$;

create function public.pin_is_protected() returns trigger
language plpgsql as $$
begin
  if current_user in ('anon', 'authenticated') then
    new.is_protected := case when tg_op = 'UPDATE' then old.is_protected else false end;
  end if;
  return new;
end $$;

create trigger categories_pin_is_protected before insert or update on public.categories
  for each row execute function public.pin_is_protected();
create trigger wallets_pin_is_protected before insert or update on public.wallets
  for each row execute function public.pin_is_protected();

-- New users ----------------------------------------------------------------------------------

create function public.handle_new_user() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  insert into public.settings (user_id, enabled_currencies)
  values (new.id, '{USD,EUR,MAD}')
  on conflict (user_id) do nothing;

  insert into public.categories (user_id, id, name, icon, color_hex, sort_order, is_protected)
  values
    (new.id, 'food', 'Food & Dining', 'fork.knife', '#F97316', 0, false),
    (new.id, 'groceries', 'Groceries', 'cart.fill', '#22C55E', 1, false),
    (new.id, 'transport', 'Transport', 'car.fill', '#3B82F6', 2, false),
    (new.id, 'shopping', 'Shopping', 'bag.fill', '#EC4899', 3, false),
    (new.id, 'bills', 'Bills & Utilities', 'bolt.fill', '#EAB308', 4, false),
    (new.id, 'health', 'Health', 'heart.fill', '#EF4444', 5, false),
    (new.id, 'entertainment', 'Entertainment', 'tv.fill', '#8B5CF6', 6, false),
    (new.id, 'other', 'Other', 'tag.fill', '#64748B', 7, true)
  on conflict do nothing;

  insert into public.wallets (user_id, id, name, icon, color_hex, sort_order, is_protected)
  values
    (new.id, 'personal', 'Personal', 'person.fill', '#3B82F6', 0, true),
    (new.id, 'business', 'Business', 'briefcase.fill', '#10B981', 1, false)
  on conflict do nothing;
  return new;
end $$;

revoke all on function public.handle_new_user() from public, anon, authenticated;

create trigger on_auth_user_created after insert on auth.users
  for each row execute function public.handle_new_user();
