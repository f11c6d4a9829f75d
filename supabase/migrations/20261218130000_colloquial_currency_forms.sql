-- Everyday names of the common currencies, as people say them: "bucks", French "balles" and
-- Spanish (Spain) "pavos" for euros, and the Moroccan spellings of the dirham ("derham",
-- "drahem", "درهام"). Each form is added once, after the forms a currency already has, so the
-- migration can run again without changing anything.
-- The Moroccan "ryal"/"ريال" is left out: it counts in twentieths of a dirham in most of the
-- country but not everywhere, and "ريال" is also the Saudi riyal's name, so no amount said with
-- it can be read without doubt.
with added (code, forms) as (
  values
    ('USD', array['buck', 'bucks']::text[]),
    ('EUR', array['balles', 'pavos', 'pavo', 'euro', 'euros', 'اورو']::text[]),
    ('MAD', array['derham', 'derhem', 'drahem', 'drahm', 'drham', 'درهام', 'دريهمات']::text[])
)
update public.currencies c
set spoken_forms = coalesce(c.spoken_forms, '{}'::text[]) || array(
  select f
  from unnest(added.forms) with ordinality as n(f, ord)
  where not (f = any(coalesce(c.spoken_forms, '{}'::text[])))
  order by ord)
from added
where c.code = added.code;
