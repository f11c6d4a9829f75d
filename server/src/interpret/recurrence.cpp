// Recurrence: "every month", "chaque semaine", "cada año", "كل شهر".
#include <algorithm>
#include <cmath>
#include <set>

#include "lexicon.h"
#include "sentence.h"
#include "text.h"

namespace pennix::functions::detail {

using lexicon::Lang;
using text::Token;

void find_recurrences(Sentence& s) {
  for (size_t i = 0; i < s.t.size(); ++i) {
    if (s.used[i]) continue;
    for (const auto& p : lexicon::recurrence_phrases()) {
      size_t len = match_at(s.t, i, p.words, &s.used);
      if (!len) continue;
      int f = p.value;
      for (size_t k = i; k < i + len && f == 2; ++k) {
        // "every 3 months" is quarterly and "every 12 months" yearly; the product has no other
        // period, so other counts stay monthly
        if (s.t[k].kind == Token::Number) {
          f = s.t[k].value == 12 ? 4 : s.t[k].value == 3 ? 3 : 2;
        }
      }
      s.recurs.push_back({i, i + len, f});
      for (size_t k = i; k < i + len; ++k) s.used[k] = 1;
      i += len - 1;
      break;
    }
  }
}

}  // namespace pennix::functions::detail
