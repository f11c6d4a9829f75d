// Reads the word files into the tables of lexicon.h, once, on first use. A malformed line is a
// build-time mistake: it stops the program with the file and line, so no table is silently short.
#include "lexicon.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "text.h"
#include "words_data.h"

namespace pennix::functions::lexicon {
namespace {

// There is at least one field, so fields[0] can be read without a check. The number counts from 1,
// blank lines and comments included, to match what an editor shows.
struct Line {
  std::vector<std::string> fields;  // the phrase, then the values
  int number;
};

// The heading "[concept food]" gives the name "concept" and the argument "food"; without a space
// the argument is empty. A name may come up more than once, and each heading opens a section of
// its own.
struct Section {
  std::string name, arg;
  std::vector<Line> lines;
};

struct File {
  std::string name;
  Lang lang;
  std::vector<Section> sections;
};

// Carriage returns go too, so files with Windows line endings read the same.
std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

// Being noreturn, it lets the functions below end in a call to it without returning a value.
[[noreturn]] void fail(const std::string& file, int line, const std::string& why) {
  std::fprintf(stderr, "words/%s.words:%d: %s\n", file.c_str(), line, why.c_str());
  std::abort();
}

// The prefix test gives Arabic to each file whose name starts with "ar", such as "ar-latn". A name
// not known here belongs to no one language.
Lang lang_of_file(std::string_view name) {
  if (name == "en") return Lang::En;
  if (name == "fr") return Lang::Fr;
  if (name == "es") return Lang::Es;
  if (name.substr(0, 2) == "ar") return Lang::Ar;
  return Lang::Any;
}

// Splits the text into sections and fields without knowing what they mean; build gives them
// meaning. Fields are separated by " | ", so "twenty | 20 | tens" gives three.
File parse(const WordFile& wf) {
  File f{wf.name, lang_of_file(wf.name), {}};
  std::istringstream in{std::string(wf.text)};
  std::string raw;
  int n = 0;
  while (std::getline(in, raw)) {
    ++n;
    std::string l = trim(raw);
    // A hash starts a comment only at the beginning of a line.
    if (l.empty() || l[0] == '#') continue;
    if (l.front() == '[') {
      // Once this passes, the line has both brackets and so at least two characters, which keeps
      // size() - 2 below from wrapping.
      if (l.back() != ']') fail(f.name, n, "unclosed section name");
      std::string inner = trim(std::string_view(l).substr(1, l.size() - 2));
      size_t sp = inner.find(' ');
      Section s;
      s.name = inner.substr(0, sp);
      if (sp != std::string::npos) s.arg = trim(std::string_view(inner).substr(sp + 1));
      f.sections.push_back(std::move(s));
      continue;
    }
    if (f.sections.empty()) fail(f.name, n, "a word outside any section");
    Line line{{}, n};
    size_t pos = 0;
    while (true) {
      // The bar needs a space on each side to separate. When none is left, bar is npos and the
      // substr takes the rest of the line.
      size_t bar = l.find(" | ", pos);
      line.fields.push_back(trim(std::string_view(l).substr(pos, bar - pos)));
      if (bar == std::string::npos) break;
      pos = bar + 3;
    }
    f.sections.back().lines.push_back(std::move(line));
  }
  return f;
}

// Turns a phrase into the form match_at takes. The placeholders are replaced before folding and
// stand for tokens of a kind: "<n> days ago" becomes "#", "days", "ago". Extra spaces between
// words make no difference.
std::vector<std::string> split_words(std::string_view phrase) {
  std::vector<std::string> out;
  std::istringstream in{std::string(phrase)};
  std::string w;
  while (in >> w)
    out.push_back(w == "<n>"      ? "#"
                  : w == "<day>"  ? "@day"
                  : w == "<days>" ? "@days"
                                  : text::fold(w));
  return out;
}

// The two tests on end refuse a field without digits and one with text after them, such as "12a".
// A minus sign is accepted.
int to_int(const File& f, const Line& l, size_t i) {
  if (l.fields.size() <= i) fail(f.name, l.number, "a value is missing");
  char* end = nullptr;
  long v = std::strtol(l.fields[i].c_str(), &end, 10);
  if (end == l.fields[i].c_str() || *end) fail(f.name, l.number, "not a number: " + l.fields[i]);
  return static_cast<int>(v);
}

// Filled once by build and read-only afterwards; the public functions hand out references into it.
// The tables keyed by section name gather the lines of all files, so words of different languages
// share one table.
struct Tables {
  std::vector<File> files;
  std::unordered_map<std::string, NumWord> numbers;
  std::unordered_map<std::string, std::vector<std::string>> currencies;
  // Holds each section that has no table of its own, so a plain word list needs no new member.
  std::unordered_map<std::string, std::unordered_set<std::string>> sets;   // by section name
  // Kept by file rather than by section, because guess_language compares one file's count with
  // another's.
  std::unordered_map<std::string, std::unordered_set<std::string>> hints;  // by file: lower case
  std::unordered_map<std::string, std::vector<Phrase>> phrases;            // by section name
  std::unordered_map<std::string, std::unordered_map<std::string, int>> maps;  // by section name
  std::unordered_map<std::string, std::string> activities, concepts, name_concepts, topic_parents;
  // The words of `concepts` that only the generated table gives.
  std::unordered_set<std::string> generated_concepts;
  std::unordered_map<std::string, std::vector<std::vector<std::string>>> wallet_synonyms;
  std::unordered_map<std::string, Merchant> merchants;
  std::vector<std::pair<std::vector<std::string>, std::string>> concept_phrases;
  std::vector<Idiom> idioms;
  // The lookups below return references, so the empty answers must live as long as the tables do.
  const std::unordered_set<std::string> empty_set{};
  const std::vector<Phrase> empty_phrases{};
  const std::unordered_map<std::string, int> empty_map{};

  // A name no file uses gives the empty set, so callers need no test; the two lookups below do the
  // same.
  const std::unordered_set<std::string>& set(const std::string& name) const {
    auto it = sets.find(name);
    return it == sets.end() ? empty_set : it->second;
  }
  const std::vector<Phrase>& phrase_list(const std::string& name) const {
    auto it = phrases.find(name);
    return it == phrases.end() ? empty_phrases : it->second;
  }
  const std::unordered_map<std::string, int>& map(const std::string& name) const {
    auto it = maps.find(name);
    return it == maps.end() ? empty_map : it->second;
  }
};

// Reads the third field; the value in the second is read by to_int.
NumKind num_kind(const File& f, const Line& l) {
  if (l.fields.size() < 3) fail(f.name, l.number, "a number word needs a value and a kind");
  const std::string& k = l.fields[2];
  if (k == "unit") return NumKind::Unit;
  if (k == "teen") return NumKind::Teen;
  if (k == "tens") return NumKind::Tens;
  if (k == "hundreds") return NumKind::Hundreds;
  if (k == "hundred-mul") return NumKind::HundredMul;
  if (k == "thousand-mul") return NumKind::ThousandMul;
  if (k == "million-mul") return NumKind::MillionMul;
  fail(f.name, l.number, "unknown number kind: " + k);
}

// The numbers are those frequency_name turns back into words, so the two must change together.
int frequency_value(const File& f, const Line& l) {
  if (l.fields.size() < 2) fail(f.name, l.number, "a frequency is missing");
  const std::string& v = l.fields[1];
  if (v == "weekly") return 1;
  if (v == "monthly") return 2;
  if (v == "quarterly") return 3;
  if (v == "yearly") return 4;
  fail(f.name, l.number, "unknown frequency: " + v);
}

// find_debts and build_item test these numbers directly: 3 and 4 look for the person before the
// phrase, and the pairs 1, 4 and 2, 3 set the direction. A renumbering has to reach both.
int debt_value(const File& f, const Line& l) {
  if (l.fields.size() < 2) fail(f.name, l.number, "a debt kind is missing");
  const std::string& v = l.fields[1];
  if (v == "i-owe") return 1;
  if (v == "i-lent") return 2;
  if (v == "owes-me") return 3;
  if (v == "lent-me") return 4;
  if (v == "debt") return 5;
  fail(f.name, l.number, "unknown debt kind: " + v);
}

// Sections whose lines are phrases with one number.
bool phrase_section(const std::string& s) {
  // The value is read by to_int, except for recurrence and debts, whose words build translates
  // into numbers.
  return s == "relative-days" || s == "ago" || s == "recurrence" || s == "debts" || s == "halves" ||
         s == "half-of";
}
// Sections of phrases whose value is the language of their file.
bool language_phrase_section(const std::string& s) {
  return s == "repairs" || s == "fillers" || s == "soft-fillers";
}
bool map_section(const std::string& s) {
  return s == "weekdays" || s == "months" || s == "ordinals" || s == "positions";
}

// The generated concept table lies under the hand-written words: a word or phrase they name
// keeps its hand-written concept, and so do its singular and plural, which the lookup reaches
// through its stemming.
void add_generated_concepts(Tables& t) {
  // Parsed apart from t.files, so its own words do not count among the roles gathered next.
  const File gen = parse({"generated", words_data::kGeneratedConcepts});
  // a word the word files give another part ("كل" every, "tarjeta" a wallet) is not a thing
  std::unordered_set<std::string> other_roles;
  for (const auto& f : t.files) {
    for (const auto& s : f.sections) {
      if (s.name == "concept") continue;
      for (const auto& l : s.lines) {
        // Phrases are split, so each word of a longer wallet or date phrase is held back as well.
        for (auto& w : split_words(l.fields[0])) other_roles.insert(std::move(w));
      }
    }
  }
  // Gathered aside so that the tests below see the hand-written concepts alone. Added directly, a
  // generated singular would shut out its own generated plural.
  std::unordered_map<std::string, std::string> generated;
  std::unordered_set<std::string> hand_phrases;
  for (const auto& p : t.concept_phrases) {
    std::string joined;
    // The space after each word keeps the lists apart: "ab" "c" and "a" "bc" give different
    // strings.
    for (const auto& w : p.first) joined += w + " ";
    hand_phrases.insert(joined);
  }
  for (const auto& s : gen.sections) {
    if (s.name != "concept" || s.arg.empty()) fail(gen.name, 1, "a section not of concepts");
    for (const auto& l : s.lines) {
      const std::string& w = l.fields[0];
      if (w.find(' ') != std::string::npos) {
        auto words = split_words(w);
        std::string joined;
        for (const auto& x : words) joined += x + " ";
        // The insert fails for a phrase written by hand and for one already added from this table,
        // so the first stands.
        if (hand_phrases.insert(joined).second) t.concept_phrases.push_back({words, s.arg});
        continue;
      }
      std::string key = text::fold(w);
      // A hand-written "taxi" shuts out a generated "taxi" and "taxis", and a hand-written "taxis"
      // shuts out "taxi".
      if (other_roles.count(key) || t.concepts.count(key) || t.concepts.count(key + "s")) continue;
      // The size test keeps a lone "s" from being looked up as an empty word.
      if (key.size() > 1 && key.back() == 's' && t.concepts.count(key.substr(0, key.size() - 1)))
        continue;
      // On a repeated word emplace keeps the first topic.
      generated.emplace(std::move(key), s.arg);
    }
  }
  // No key here was in t.concepts before, so this set holds exactly the words that come from the
  // generated table. person_like relies on that to let such words be names.
  for (const auto& [key, concept_name] : generated) t.generated_concepts.insert(key);
  t.concepts.insert(generated.begin(), generated.end());
}

// Parses all the files, sorts each line into its table by section name, and then does the two
// steps that need the whole set: the generated concepts and the idioms. An idiom is put together
// at the end because its phrases, its labels and its topic come from separate sections, and the
// labels from files of different languages.
Tables build() {
  Tables t;
  for (const auto& wf : word_files()) t.files.push_back(parse(wf));
  std::unordered_map<std::string, std::string> idiom_topics;
  std::unordered_map<std::string, std::unordered_map<int, std::string>> idiom_labels;
  std::vector<std::pair<std::vector<std::string>, std::string>> idiom_phrases;
  for (const auto& f : t.files) {
    for (const auto& s : f.sections) {
      for (const auto& l : s.lines) {
        const std::string& w = l.fields[0];
        if (s.name == "numbers") {
          // A fourth field of "own" ties the number word to the language of its file; otherwise it
          // holds in any.
          NumWord nw{to_int(f, l, 1), num_kind(f, l),
                     l.fields.size() > 3 && l.fields[3] == "own" ? f.lang : Lang::Any,
                     f.name == "ar-latn"};
          // The exact spelling overwrites what is there, while the folded form below just fills a
          // gap. A word that is the folded form of another therefore keeps its own value.
          t.numbers[text::lower(w)] = nw;
          std::string folded = text::fold(w);
          if (!t.numbers.count(folded)) t.numbers[folded] = nw;
        } else if (s.name == "currency") {
          t.currencies[s.arg].push_back(w);
        } else if (s.name == "language-hints") {
          t.hints[f.name].insert(text::lower(w));
        } else if (language_phrase_section(s.name)) {
          // The value of these phrases is a Lang stored as an int, unlike the counts and kinds in
          // the other phrase tables.
          t.phrases[s.name].push_back({split_words(w), static_cast<int>(f.lang)});
        } else if (phrase_section(s.name)) {
          int v = s.name == "recurrence" ? frequency_value(f, l)
                  : s.name == "debts"    ? debt_value(f, l)
                                         : to_int(f, l, 1);
          t.phrases[s.name].push_back({split_words(w), v});
        } else if (map_section(s.name)) {
          // A word given twice keeps the value read last. Weekdays must run from 0 for Sunday,
          // because find_dates subtracts them from weekday_of.
          t.maps[s.name][text::fold(w)] = to_int(f, l, 1);
        } else if (s.name == "activities") {
          if (l.fields.size() < 2) fail(f.name, l.number, "an activity needs its noun");
          t.activities[text::fold(w)] = l.fields[1];
        } else if (s.name == "concept") {
          if (s.arg.empty()) fail(f.name, l.number, "a concept section needs its topic");
          // A single word can be looked up by key, while a phrase has to be matched word by word,
          // so the two are stored apart.
          if (w.find(' ') != std::string::npos)
            t.concept_phrases.push_back({split_words(w), s.arg});
          else
            t.concepts[text::fold(w)] = s.arg;
        } else if (s.name == "name-concept") {
          t.name_concepts[text::fold(w)] = s.arg;
        } else if (s.name == "topic-parents") {
          if (l.fields.size() < 2) fail(f.name, l.number, "a topic needs its parent");
          // Topic names are kept as written, not folded, so they must be spelt alike wherever they
          // appear.
          t.topic_parents[w] = l.fields[1];
        } else if (s.name == "wallet-synonyms") {
          if (s.arg.empty()) fail(f.name, l.number, "a wallet-synonyms section needs its kind");
          t.wallet_synonyms[s.arg].push_back(split_words(w));
        } else if (s.name == "merchants") {
          if (l.fields.size() < 2) fail(f.name, l.number, "a merchant needs its topic");
          // The first field is both the folded key and the name to show. "service" in the third is
          // what makes build_item describe the item as a ride.
          t.merchants[text::fold(w)] = {w, l.fields[1],
                                        l.fields.size() > 2 && l.fields[2] == "service"};
        } else if (s.name == "idioms") {
          if (l.fields.size() < 2) fail(f.name, l.number, "an idiom phrase needs its idiom");
          idiom_phrases.push_back({split_words(w), l.fields[1]});
        } else if (s.name == "idiom-labels") {
          if (l.fields.size() < 2) fail(f.name, l.number, "an idiom label is missing");
          idiom_labels[w][static_cast<int>(f.lang)] = l.fields[1];
        } else if (s.name == "idiom-topics") {
          if (l.fields.size() < 2) fail(f.name, l.number, "an idiom topic is missing");
          idiom_topics[w] = l.fields[1];
        } else {
          // Any other section becomes a plain word set under its own name, so a new list needs
          // just an accessor below.
          t.sets[s.name].insert(text::fold(w));
        }
      }
    }
  }
  // Has to wait until the files are all read, since it compares against the finished concepts and
  // phrases.
  add_generated_concepts(t);
  for (auto& [words, key] : idiom_phrases) {
    // The lookup creates missing entries, so a label no file gives comes out empty. build_item
    // then still uses the topic but not the label.
    auto& labels = idiom_labels[key];
    auto label = [&](Lang l) { return labels[static_cast<int>(l)]; };
    t.idioms.push_back({words, label(Lang::En), label(Lang::Fr), label(Lang::Es), label(Lang::Ar),
                        idiom_topics[key]});
  }
  return t;
}

// The static is built on the first call, and C++ makes other threads wait for it. The references
// handed out stay valid until the program ends.
const Tables& tables() {
  static const Tables t = build();
  return t;
}

}  // namespace

// Has a static of its own rather than a place in Tables, because build reads it while the tables
// are still being made.
const std::vector<WordFile>& word_files() {
  static const std::vector<WordFile> files = [] {
    std::vector<WordFile> v;
    for (size_t i = 0; i < words_data::kCount; ++i)
      v.push_back({words_data::kFiles[i].name, words_data::kFiles[i].text});
    return v;
  }();
  return files;
}

// Keys are in lower case, and most lookups can use either the exact or the folded spelling.
const std::unordered_map<std::string, NumWord>& number_words() {
  return tables().numbers;
}
const std::unordered_set<std::string>& number_connectors() {
  return tables().set("number-connectors");
}
const std::unordered_set<std::string>& decimal_points() {
  return tables().set("decimal-points");
}
const std::unordered_set<std::string>& cents_words() {
  return tables().set("cents-words");
}
// Keyed by the argument of the currency section, with the forms as written and not folded.
const std::unordered_map<std::string, std::vector<std::string>>& builtin_currency_forms() {
  return tables().currencies;
}
const std::vector<Phrase>& half_phrases() {
  return tables().phrase_list("halves");
}
const std::vector<Phrase>& half_of_phrases() {
  return tables().phrase_list("half-of");
}
// The value is the number of days back from today.
const std::vector<Phrase>& relative_days() {
  return tables().phrase_list("relative-days");
}
const std::unordered_map<std::string, int>& weekdays() {
  return tables().map("weekdays");
}
const std::unordered_map<std::string, int>& months() {
  return tables().map("months");
}
// The value is used directly as a day of the month.
const std::unordered_map<std::string, int>& ordinal_words() {
  return tables().map("ordinals");
}
const std::unordered_set<std::string>& future_markers() {
  return tables().set("future-markers");
}
const std::unordered_set<std::string>& past_markers() {
  return tables().set("past-markers");
}
const std::unordered_set<std::string>& due_markers() {
  return tables().set("due-markers");
}
// The value is the number of days in the unit, which find_dates multiplies by the number said.
const std::vector<Phrase>& ago_phrases() {
  return tables().phrase_list("ago");
}
const std::vector<Phrase>& repair_markers() {
  return tables().phrase_list("repairs");
}
const std::vector<Phrase>& fillers() {
  return tables().phrase_list("fillers");
}
const std::vector<Phrase>& soft_fillers() {
  return tables().phrase_list("soft-fillers");
}

const std::vector<Phrase>& recurrence_phrases() {
  return tables().phrase_list("recurrence");
}
// The reverse of frequency_value. The value 2 and any number outside 1 to 4 come out as monthly.
const char* frequency_name(int v) {
  switch (v) {
    case 1:
      return "weekly";
    case 3:
      return "quarterly";
    case 4:
      return "yearly";
    default:
      return "monthly";
  }
}
// In file order, not by length; find_debts sorts a copy for itself.
const std::vector<Phrase>& debt_phrases() {
  return tables().phrase_list("debts");
}
const std::unordered_set<std::string>& stopwords() {
  return tables().set("stopwords");
}
const std::unordered_set<std::string>& determiners() {
  return tables().set("determiners");
}
const std::unordered_set<std::string>& run_breakers() {
  return tables().set("run-breakers");
}
const std::unordered_set<std::string>& run_links() {
  return tables().set("run-links");
}
const std::unordered_set<std::string>& amount_cues() {
  return tables().set("amount-cues");
}
const std::unordered_set<std::string>& item_separators() {
  return tables().set("item-separators");
}
const std::unordered_set<std::string>& wallet_words() {
  return tables().set("wallet-words");
}
// Gives the noun that render_run writes in place of the word that was said.
const std::unordered_map<std::string, std::string>& activity_nouns() {
  return tables().activities;
}
const std::unordered_map<std::string, std::string>& concepts() {
  return tables().concepts;
}
bool generated_concept(const std::string& key) {
  return tables().generated_concepts.count(key) > 0;
}
// Phrases from the word files come first and the generated ones after them.
const std::vector<std::pair<std::vector<std::string>, std::string>>& concept_phrases() {
  return tables().concept_phrases;
}
const std::unordered_map<std::string, std::string>& name_concepts() {
  return tables().name_concepts;
}
const std::unordered_map<std::string, std::string>& topic_parents() {
  return tables().topic_parents;
}
const std::unordered_map<std::string, std::vector<std::vector<std::string>>>& wallet_synonyms() {
  return tables().wallet_synonyms;
}
const std::unordered_map<std::string, Merchant>& merchants() {
  return tables().merchants;
}
const std::vector<Idiom>& idioms() {
  return tables().idioms;
}

// Counts how many of the words each language lists among its hints; Arabic is settled by the flag
// alone. Words must come in lower case, as the hints are stored. Without a single hit the answer
// is Any, so callers have to handle that.
Lang guess_language(const std::vector<std::string>& words, bool arabic) {
  if (arabic) return Lang::Ar;
  const auto& h = tables().hints;
  auto score = [&](const char* file) {
    auto it = h.find(file);
    int n = 0;
    if (it == h.end()) return n;
    // A word said twice counts twice.
    for (const auto& w : words) n += static_cast<int>(it->second.count(w));
    return n;
  };
  int se = score("en"), sf = score("fr"), ss = score("es");
  if (se == 0 && sf == 0 && ss == 0) return Lang::Any;
  // Ties go to English, then French: scores of 1, 2 and 2 give French.
  if (se >= sf && se >= ss) return Lang::En;
  if (sf >= ss) return Lang::Fr;
  return Lang::Es;
}

const std::unordered_set<std::string>& removal_words() {
  return tables().set("removal");
}
const std::unordered_set<std::string>& addition_words() {
  return tables().set("addition");
}
const std::unordered_set<std::string>& negations() {
  return tables().set("negations");
}
const std::unordered_set<std::string>& description_cues() {
  return tables().set("description-cues");
}
const std::unordered_set<std::string>& category_cues() {
  return tables().set("category-cues");
}
const std::unordered_set<std::string>& not_recurring_words() {
  return tables().set("not-recurring");
}
const std::unordered_set<std::string>& recurring_words() {
  return tables().set("recurring-words");
}
const std::unordered_set<std::string>& debt_words() {
  return tables().set("debt-words");
}
const std::unordered_map<std::string, int>& position_words() {
  return tables().map("positions");
}

}  // namespace pennix::functions::lexicon
