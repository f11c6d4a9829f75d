// Dates: the calendar arithmetic, and the day a sentence names (today, yesterday, "last Monday",
// "le 5", "el martes pasado", "3 days ago", "on March 3rd") against the backend's today.
#include <algorithm>
#include <cmath>
#include <set>

#include "lexicon.h"
#include "sentence.h"
#include "text.h"

namespace pennix::functions::detail {

using lexicon::Lang;
using text::Token;

// Today counts as past: with today 2024-03-10, d = 10 stays on that day, d = 5 gives 2024-03-05,
// and d = 31 steps back to February and gives 2024-02-29. January steps back into December of the
// year before.
CivilDate past_day_of_month(CivilDate today, int d) {
  int y = today.year, m = today.month;
  if (d > today.day) {
    if (--m == 0) {
      m = 12;
      --y;
    }
  }
  // The clamp comes last because the length of the month depends on the month and year settled
  // above.
  return {y, m, std::min(d, month_days(y, m))};
}
// Mirror of past_day_of_month, and today counts here too. With today 2024-01-31, d = 30 moves on
// to February and is cut to 2024-02-29; December rolls into January of the next year.
CivilDate future_day_of_month(CivilDate today, int d) {
  int y = today.year, m = today.month;
  if (d < today.day) {
    if (++m == 13) {
      m = 1;
      ++y;
    }
  }
  return {y, m, std::min(d, month_days(y, m))};
}
// A year of 0 means none was said, and the side of today is then chosen by future. With today
// 2024-03-10, 25 December is 2023-12-25 as spending but 2024-12-25 as a due date. Today's own date
// keeps this year either way, and a year that was said is kept as it is.
CivilDate month_day(CivilDate today, int m, int d, int y, bool future) {
  if (y == 0) {
    y = today.year;
    bool after = m > today.month || (m == today.month && d > today.day);
    bool before = m < today.month || (m == today.month && d < today.day);
    if (!future && after) --y;
    if (future && before) ++y;
  }
  // 29 February becomes the 28th when the chosen year is not a leap year.
  return {y, m, std::min(d, month_days(y, m))};
}

// Returns 0 for no day, so callers can test the result as a condition. Digits must be a whole
// number from 1 to 31: 32 or 5.5 gives 0 and is not rounded.
int token_day(const Token& t, bool allow_plain_number) {
  if (t.key == "#ord" || (t.kind == Token::Number && allow_plain_number)) {
    if (t.value >= 1 && t.value <= 31 && std::floor(t.value) == t.value)
      return static_cast<int>(t.value);
    return 0;
  }
  if (is_word(t)) {
    auto it = lexicon::ordinal_words().find(t.key);
    if (it != lexicon::ordinal_words().end()) return it->second;
  }
  return 0;
}

// Walks back from the token before i, nearest first, so the closest marker decides. Tokens that
// are not words are stepped over but still count towards the six. Token i itself is not read, and
// with nothing found the date is one of spending.
DateMention::Role role_before(const Sentence& s, size_t i) {
  // look back within the clause for "by"/"before" (due) or "for"/"next" (not yet come)
  for (size_t k = 1; k <= 6 && k <= i; ++k) {
    const Token& x = s.t[i - k];
    if (clause_break(x)) break;
    if (!is_word(x)) continue;
    if (in(lexicon::due_markers(), x.key)) return DateMention::Due;
    if (in(lexicon::future_markers(), x.key)) return DateMention::Future;
    // A marker on the far side of a separator belongs to the item before it, so the search ends
    // here.
    if (in(lexicon::item_separators(), x.key) || has_waw(x)) break;
  }
  return DateMention::Spend;
}

// One pass from left to right, and at each free token the forms are tried in a fixed order:
// digits, relative days, "ago", weekdays, then days with or without a month. The first that fits
// records a mention in s.dates and marks its tokens in s.used, which keeps later steps such as
// description_runs from reading them as content.
void find_dates(Sentence& s, CivilDate today) {
  auto& t = s.t;
  const size_t n = t.size();
  // The end e is exclusive, here and in the stored mention.
  auto add = [&](size_t b, size_t e, CivilDate d, DateMention::Role r) {
    s.dates.push_back({b, e, d, r});
    for (size_t k = b; k < e; ++k) s.used[k] = 1;
  };
  for (size_t i = 0; i < n; ++i) {
    if (s.used[i]) continue;
    // explicit dates in digits
    if (t[i].kind == Token::Date) {
      auto r = role_before(s, i);
      // The code is read by position as YYYY-MM-DD; a year of 0 is passed on as "not said".
      int y = std::stoi(t[i].code.substr(0, 4)), m = std::stoi(t[i].code.substr(5, 2)),
          d = std::stoi(t[i].code.substr(8, 2));
      // Without a year, 2024 serves as a leap year so that 29 February passes; month_day shortens
      // it later if needed. 31 April is refused and its token stays free.
      if (d > month_days(y == 0 ? 2024 : y, m)) continue;
      add(i, i + 1, month_day(today, m, d, y, r != DateMention::Spend), r);
      continue;
    }
    // relative days
    bool hit = false;
    // The value is a number of days back, so 1 is yesterday. The first phrase in the list that
    // matches wins, even if a longer one follows.
    for (const auto& p : lexicon::relative_days()) {
      size_t len = match_at(t, i, p.words, &s.used);
      if (len) {
        add(i, i + len, add_days(today, -p.value), DateMention::Spend);
        // The loop's own ++i adds the last step, landing on the token after the phrase.
        i += len - 1;
        hit = true;
        break;
      }
    }
    if (hit) continue;
    for (const auto& p : lexicon::ago_phrases()) {
      size_t len = match_at(t, i, p.words, &s.used);
      if (len) {
        double num = 0;
        for (size_t k = i; k < i + len; ++k) {
          if (t[k].kind == Token::Number) num = t[k].value;
        }
        // The count is capped before it is multiplied by the days in its unit, which keeps the int
        // product small. "3 weeks ago" with a value of 7 goes back 21 days; a count of 1000 goes
        // back 366 * 7 = 2562.
        num = std::min(num, 366.0);
        add(i, i + len, add_days(today, -static_cast<int>(num) * p.value), DateMention::Spend);
        i += len - 1;
        hit = true;
        break;
      }
    }
    if (hit) continue;
    // weekdays
    if (is_word(t[i])) {
      // The glued "and" is taken off first; the whole key is the second try.
      auto wit = lexicon::weekdays().find(strip_waw(t[i].key));
      if (wit == lexicon::weekdays().end()) wit = lexicon::weekdays().find(t[i].key);
      if (wit != lexicon::weekdays().end()) {
        int wd = wit->second;
        size_t b = i, e = i + 1;
        bool strict_past = false, future = false;
        // A marker on either side joins the mention, so it is marked as used along with the
        // weekday.
        if (i > 0 && is_word(t[i - 1]) && in(lexicon::past_markers(), t[i - 1].key)) {
          strict_past = true;
          b = i - 1;
        }
        if (i + 1 < n && is_word(t[i + 1]) && in(lexicon::past_markers(), t[i + 1].key)) {
          strict_past = true;
          e = i + 2;
        }
        if (i + 1 < n && is_word(t[i + 1]) && in(lexicon::future_markers(), t[i + 1].key)) {
          future = true;
          e = i + 2;
        }
        if (i > 0 && is_word(t[i - 1]) &&
            (t[i - 1].key == "next" || t[i - 1].key == "this" || t[i - 1].key == "on" ||
             t[i - 1].key == "el" || t[i - 1].key == "le")) {
          b = i - 1;
        }
        // The search starts before b, so a "next" already taken into the mention is not seen by
        // it. That is why "next" gets its own test below, where a due date stays due: "by next
        // Friday".
        auto r = role_before(s, b);
        if (future && r == DateMention::Spend) r = DateMention::Future;
        if (i > 0 && t[i - 1].key == "next") r = r == DateMention::Due ? r : DateMention::Future;
        int tw = weekday_of(today);
        CivilDate d;
        if (r == DateMention::Spend) {
          // Adding 7 keeps the remainder from going negative. On a Wednesday (3), Monday (1) is 2
          // days back and Friday (5) is 5 days back. The same weekday means today, or a week ago
          // with a past marker.
          int delta = (tw - wd + 7) % 7;
          if (strict_past && delta == 0) delta = 7;
          d = add_days(today, -delta);
        } else {
          // Counted forwards, Monday is 5 days ahead of a Wednesday, and the same weekday means a
          // week from today.
          int delta = (wd - tw + 7) % 7;
          if (delta == 0) delta = 7;
          d = add_days(today, delta);
        }
        add(b, e, d, r);
        continue;
      }
    }
    // DAY [of|de] MONTH [YEAR]  /  MONTH DAY [YEAR]
    auto month_at = [&](size_t k) -> int {
      // Positions past the end are allowed and give 0, so callers can look ahead freely.
      if (k >= n || !is_word(t[k])) return 0;
      auto it = lexicon::months().find(t[k].key);
      return it == lexicon::months().end() ? 0 : it->second;
    };
    auto year_at = [&](size_t k) -> int {
      // Four digits in this range are required, so in "March 3 50" the 50 is left for the amount.
      if (k < n && t[k].kind == Token::Number && t[k].digits == 4 && t[k].value >= 1900 &&
          t[k].value <= 2100)
        return static_cast<int>(t[k].value);
      return 0;
    };
    {
      size_t b = i;
      size_t k = i;
      // Up to two opening words are passed, as in "on the 3rd" or "el dia 5"; b stays on the first
      // so that they join the mention.
      if (is_word(t[k]) &&
          (t[k].key == "the" || t[k].key == "le" || t[k].key == "el" || t[k].key == "on")) {
        ++k;
        if (k < n && is_word(t[k]) && (t[k].key == "the" || t[k].key == "dia")) ++k;
      }
      int day = k < n ? token_day(t[k], true) : 0;
      if (day) {
        size_t m_at = k + 1;
        if (m_at < n && is_word(t[m_at]) && (t[m_at].key == "of" || t[m_at].key == "de")) ++m_at;
        int mo = month_at(m_at);
        if (mo && !s.used[k]) {
          int y = year_at(m_at + 1);
          auto r = role_before(s, b);
          size_t e = m_at + 1 + (y ? 1 : 0);
          if (day <= month_days(y ? y : 2024, mo)) {
            add(b, e, month_day(today, mo, day, y, r != DateMention::Spend), r);
            i = e - 1;
            continue;
          }
        }
        // "the 3rd", "le 3", "el 3", "on the third": day of a month
        bool article = k > i;
        bool ordinal = t[k].key == "#ord" || lexicon::ordinal_words().count(t[k].key);
        bool next_is_money = k + 1 < n && t[k + 1].kind == Token::Currency;
        // A currency right after means a price: "le 5 euros" is no date. A plain number after "on"
        // is not enough either; it takes an ordinal or a month.
        if (article && !next_is_money && (ordinal || t[k].kind == Token::Number) && !s.used[k] &&
            !(t[k].kind == Token::Number && t[i].key == "on")) {
          auto r = role_before(s, b);
          CivilDate d = r == DateMention::Spend ? past_day_of_month(today, day)
                                                : future_day_of_month(today, day);
          add(b, k + 1, d, r);
          i = k;
          continue;
        }
        // "3rd" is clear without an article, while an ordinal in words needs one.
        if (t[k].key == "#ord" && !s.used[k]) {
          auto r = role_before(s, b);
          CivilDate d = r == DateMention::Spend ? past_day_of_month(today, day)
                                                : future_day_of_month(today, day);
          add(k, k + 1, d, r);
          i = k;
          continue;
        }
      }
      // Tried after DAY MONTH, so "5 March 10" is read as 5 March and the 10 stays free.
      int mo = month_at(i);
      if (mo && i + 1 < n) {
        int d2 = token_day(t[i + 1], true);
        // "May" is also an English verb: require a day right after it
        if (d2 && d2 <= month_days(2024, mo)) {
          int y = year_at(i + 2);
          auto r = role_before(s, i);
          add(i, i + 2 + (y ? 1 : 0), month_day(today, mo, d2, y, r != DateMention::Spend), r);
          i += 1 + (y ? 1 : 0);
          continue;
        }
      }
    }
  }
}

// Recurrence, debts, wallets ------------------------------------------------------

}  // namespace pennix::functions::detail
