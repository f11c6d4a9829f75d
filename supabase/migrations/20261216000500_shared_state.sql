-- State that every backend on one database must share: the local sign-in outbox and the public
-- storage objects. Both live in the schema no API role can reach; only the backend's own
-- connection reads and writes them.
create schema if not exists pennix_private;
revoke all on schema pennix_private from public;

-- Sign-in e-mails kept instead of being delivered (no SMTP configured). Ids sort by time.
create table if not exists pennix_private.mail_outbox (
  id text primary key check (id ~ '^[0-9a-f-]{1,64}$'),
  recipient text not null,
  subject text not null,
  link text not null default '',
  app_link text not null default '',
  body text not null default '',
  created_at timestamptz not null default now()
);
revoke all on pennix_private.mail_outbox from public;

-- Storage objects. An object without an owner is public (published by the operator with the
-- service role); an object with an owner is private to that user and lives under a folder
-- named after the user's id.
create table if not exists pennix_private.storage_objects (
  bucket text not null check (char_length(bucket) between 1 and 100),
  name text not null check (char_length(name) between 1 and 1024),
  owner_id uuid references auth.users (id) on delete cascade,
  content_type text not null check (char_length(content_type) between 1 and 255),
  body bytea not null,
  etag text not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  primary key (bucket, name)
);
create index if not exists storage_objects_owner on pennix_private.storage_objects (owner_id);
revoke all on pennix_private.storage_objects from public;
