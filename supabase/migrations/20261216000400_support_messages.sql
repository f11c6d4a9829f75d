-- Messages sent with the support form. They live in a schema of their own that no API role can
-- reach: only the backend's own connection writes them and only the operator reads them.
create schema if not exists pennix_private;
revoke all on schema pennix_private from public;

create table if not exists pennix_private.support_messages (
  id uuid primary key default gen_random_uuid(),
  name text not null check (char_length(name) between 1 and 200),
  email text not null check (char_length(email) between 3 and 320),
  message text not null check (char_length(message) between 1 and 5000),
  client text,
  created_at timestamptz not null default now()
);
revoke all on pennix_private.support_messages from public;
