// The interpreter on random transcripts: any text in any of the four languages, then a spoken
// correction of what it found. The first byte picks the language and splits the input into the
// sentence and the correction. Every input gives items or none; dates come out as calendar days.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "interpreter.h"

namespace {

const pennix::functions::InterpretContext& context(int language) {
  using namespace pennix::functions;
  static InterpretContext base = [] {
    InterpretContext c;
    c.wallets = {{"Personal", "everyday spending"}, {"Business", ""}, {"محفظة", ""}};
    c.categories = {{"cat-food", {"Food", "Comida", "Nourriture", "طعام"}, "groceries and restaurants"},
                    {"cat-transport", {"Transport", "Transporte", "Transport", "نقل"}, "taxi, bus"},
                    {"cat-bills", {"Bills", "Facturas", "Factures", "فواتير"}, ""}};
    c.currencies = {{"USD", "$", "US Dollar", {"dollar", "dollars", "dólares"}, true},
                    {"EUR", "€", "Euro", {"euro", "euros"}, true},
                    {"MAD", "DH", "Moroccan Dirham", {"dirham", "dirhams", "درهم"}, false}};
    c.dictionary = {"Carrefour", "Marjane"};
    c.today = {2026, 12, 16};
    return c;
  }();
  static const char* const kLanguages[] = {"", "en", "fr", "es", "ar"};
  base.language = kLanguages[language % 5];
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto& ctx = context(data[0] & 7);
  const size_t split = text.find('|');
  const std::string_view sentence = text.substr(0, split);
  auto items = pennix::functions::interpret_transcript(sentence, ctx);
  for (const auto& it : items)
    if (!it.date.empty() && !pennix::functions::parse_iso_date(it.date)) std::abort();
  if (split != std::string_view::npos)
    (void)pennix::functions::apply_correction(text.substr(split + 1), std::move(items), ctx);
  (void)pennix::functions::parse_number_text(sentence.substr(0, 64));
  return 0;
}
