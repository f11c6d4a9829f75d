-- User metadata asked for with a sign-in link waits on the link and is applied only when the
-- link is followed and confirms the address: asking for a link is open to anyone, reaching the
-- mailbox is not.
alter table auth.one_time_tokens add column if not exists user_metadata jsonb;

-- Metadata stored with an account whose address was never confirmed came from whoever asked
-- first, not necessarily the address's owner: it is dropped, and the owner's first confirmed
-- sign-in sets it.
update auth.users set raw_user_meta_data = '{}'
where email_confirmed_at is null and raw_user_meta_data <> '{}';
