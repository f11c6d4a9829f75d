// Wallets: the user's wallet names said in the sentence ("from my business card").
#include <algorithm>
#include <cmath>
#include <set>

#include "lexicon.h"
#include "sentence.h"
#include "text.h"

namespace pennix::functions::detail {

using lexicon::Lang;
using text::Token;

void find_wallets(Sentence& s, const InterpretContext& ctx) {
  struct Form {
    std::vector<std::string> words;
    size_t wallet;
  };
  std::vector<Form> forms;
  // the words of each wallet's own name: a user's "Card" wallet is what "my card" means, even
  // when another wallet is named "Personal"
  std::vector<std::vector<std::string>> names(ctx.wallets.size());
  for (size_t w = 0; w < ctx.wallets.size(); ++w) {
    for (auto& t : text::tokenize(ctx.wallets[w].name, {}))
      if (t.kind != Token::Break) names[w].push_back(t.key);
  }
  auto named_by_another = [&](const std::vector<std::string>& phrase, size_t w) {
    for (size_t o = 0; o < names.size(); ++o) {
      if (o == w) continue;
      for (const auto& word : phrase)
        if (std::find(names[o].begin(), names[o].end(), word) != names[o].end()) return true;
    }
    return false;
  };
  for (size_t w = 0; w < ctx.wallets.size(); ++w) {
    Form f{{}, w}, g{{}, w};
    for (const auto& key : names[w]) {
      f.words.push_back(key);
      if (!in(lexicon::wallet_words(), key)) g.words.push_back(key);
    }
    if (!f.words.empty()) forms.push_back(f);
    if (!g.words.empty() && g.words.size() != f.words.size()) forms.push_back(g);
    // a wallet named with one of the words for cash (or work, or personal money) is also said
    // with the others, in every language: "Cash" is "in cash", "en espèces", "كاش"
    for (const auto& [kind, phrases] : lexicon::wallet_synonyms()) {
      bool named = false;
      for (const auto& p : phrases) named |= p == f.words || (!g.words.empty() && p == g.words);
      if (!named) continue;
      for (const auto& p : phrases)
        if (!named_by_another(p, w)) forms.push_back({p, w});
    }
  }
  std::stable_sort(forms.begin(), forms.end(),
                   [](const Form& a, const Form& b) { return a.words.size() > b.words.size(); });
  const size_t n = s.t.size();
  for (size_t i = 0; i < n; ++i) {
    if (s.used[i]) continue;
    for (const auto& f : forms) {
      size_t len = match_at(s.t, i, f.words, &s.used);
      if (!len) continue;
      size_t b = i, e = i + len;
      // "from my", "with my", "de mon", "con mi", "من", and a following "wallet"/"card"
      while (b > 0 && is_word(s.t[b - 1]) && !s.used[b - 1] &&
             (in(lexicon::determiners(), s.t[b - 1].key) || s.t[b - 1].key == "from" ||
              s.t[b - 1].key == "with" || s.t[b - 1].key == "on" || s.t[b - 1].key == "using" ||
              s.t[b - 1].key == "de" || s.t[b - 1].key == "avec" || s.t[b - 1].key == "sur" ||
              s.t[b - 1].key == "con" || s.t[b - 1].key == "par" || s.t[b - 1].key == "من" ||
              s.t[b - 1].key == "ب" || s.t[b - 1].key == "in") &&
             b > i - 3)
        --b;
      while (e < n && is_word(s.t[e]) && in(lexicon::wallet_words(), s.t[e].key)) ++e;
      s.wallets.push_back({b, e, f.wallet});
      for (size_t k = b; k < e; ++k) s.used[k] = 1;
      i = e - 1;
      break;
    }
  }
}

}  // namespace pennix::functions::detail
