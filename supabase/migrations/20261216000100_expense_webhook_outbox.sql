-- Expense notifications: every insert, visible change and deletion of an expense whose owner
-- has a webhook address is written to an outbox in the same transaction as the change, so a
-- notification exists exactly when the change was committed. The local backend delivers the
-- outbox; the schema is private (no grants to anon or authenticated, not exposed over REST).

create schema if not exists webhooks;
revoke all on schema webhooks from public, anon, authenticated;

create table webhooks.outbox (
  id bigint generated always as identity primary key,
  user_id uuid not null,
  expense_id text not null,
  event text not null check (event in ('expense.created', 'expense.updated', 'expense.deleted')),
  -- json, not jsonb: the members keep the documented order and the amount its written scale.
  payload json not null,
  state text not null default 'pending' check (state in ('pending', 'delivered', 'failed', 'dropped')),
  attempts integer not null default 0,
  next_attempt_at timestamptz not null default now(),
  last_error text,
  last_status integer,
  created_at timestamptz not null default now(),
  finished_at timestamptz
);
-- Delivery picks pending rows oldest first and checks for an older pending row of the same
-- expense (notifications of one expense go out in order).
create index outbox_pending_idx on webhooks.outbox (id) where state = 'pending';
create index outbox_pending_expense_idx on webhooks.outbox (expense_id, id) where state = 'pending';
create index outbox_finished_idx on webhooks.outbox (finished_at) where state <> 'pending';

revoke all on webhooks.outbox from public, anon, authenticated;

create function webhooks.record_expense_change() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  r public.expenses;
  ev text;
begin
  if tg_op = 'INSERT' then
    if new.deleted_at is not null then
      return null;
    end if;
    r := new;
    ev := 'expense.created';
  elsif tg_op = 'DELETE' then
    -- A row already soft-deleted was announced as deleted then.
    if old.deleted_at is not null then
      return null;
    end if;
    r := old;
    ev := 'expense.deleted';
  else
    if old.deleted_at is null and new.deleted_at is not null then
      ev := 'expense.deleted';
    elsif old.deleted_at is not null and new.deleted_at is null then
      ev := 'expense.created';
    elsif new.deleted_at is not null then
      return null;
    elsif (old.amount, old.currency, old.item, old.category_id, old.merchant, old.note, old.date,
           old.wallet_id, old.user_id)
          is not distinct from
          (new.amount, new.currency, new.item, new.category_id, new.merchant, new.note, new.date,
           new.wallet_id, new.user_id) then
      -- Nothing a notification carries has changed (a repeated save of the same expense).
      return null;
    else
      ev := 'expense.updated';
    end if;
    r := new;
  end if;

  if not exists (select 1 from public.settings s
                 where s.user_id = r.user_id and s.webhook_url is not null and s.webhook_url <> '') then
    return null;
  end if;

  insert into webhooks.outbox (user_id, expense_id, event, payload)
  values (r.user_id, r.id, ev, json_build_object(
    'event', ev,
    'timestamp', to_char(now() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'),
    'data', json_build_object(
      'id', r.id,
      'amount', r.amount,
      'currency', r.currency,
      'item', r.item,
      'category', r.category_id,
      'merchant', r.merchant,
      'note', r.note,
      'date', to_char(r.date, 'YYYY-MM-DD'),
      'wallet_id', r.wallet_id)));
  perform pg_notify('webhooks_outbox', '');
  return null;
end $$;

revoke all on function webhooks.record_expense_change() from public, anon, authenticated;

create trigger expenses_record_webhook after insert or update or delete on public.expenses
  for each row execute function webhooks.record_expense_change();
