#include "text.h"

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstdio>

namespace pennix::functions::text {
namespace {

// Decodes one UTF-8 code point at s[i]; advances i. Invalid bytes read as U+FFFD.
char32_t next_cp(std::string_view s, size_t& i) {
  auto c = static_cast<unsigned char>(s[i]);
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len; ++k) {
    auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += len;
  return cp;
}

void put_cp(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t lower_cp(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x152) return 0x153;  // Œ
  return c;
}

// Returns the folded form of one lower-cased code point, possibly empty (dropped) or two letters.
void fold_cp(std::string& out, char32_t c) {
  c = lower_cp(c);
  switch (c) {
    case 0xE0:
    case 0xE1:
    case 0xE2:
    case 0xE3:
    case 0xE4:
    case 0xE5:
      out += 'a';
      return;
    case 0xE7:
      out += 'c';
      return;
    case 0xE8:
    case 0xE9:
    case 0xEA:
    case 0xEB:
      out += 'e';
      return;
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xEF:
      out += 'i';
      return;
    case 0xF1:
      out += 'n';
      return;
    case 0xF2:
    case 0xF3:
    case 0xF4:
    case 0xF5:
    case 0xF6:
      out += 'o';
      return;
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
      out += 'u';
      return;
    case 0xFD:
    case 0xFF:
      out += 'y';
      return;
    case 0x153:
      out += "oe";
      return;
    case 0xE6:
      out += "ae";
      return;
    case 0xDF:
      out += "ss";
      return;
    case 0x2019:
    case 0x2018:
    case 0x2BC:
      out += '\'';
      return;
    case 0x623:
    case 0x625:
    case 0x622:
    case 0x671:
      put_cp(out, 0x627);
      return;  // alef forms
    case 0x649:
      put_cp(out, 0x64A);
      return;  // alef maqsura
    case 0x629:
      put_cp(out, 0x647);
      return;  // taa marbuta
    case 0x640:
      return;  // tatweel
    default:
      break;
  }
  if (c >= 0x64B && c <= 0x652) return;  // harakat
  if (c >= 0x660 && c <= 0x669) {
    out += static_cast<char>('0' + (c - 0x660));
    return;
  }
  if (c >= 0x6F0 && c <= 0x6F9) {
    out += static_cast<char>('0' + (c - 0x6F0));
    return;
  }
  put_cp(out, c);
}

bool is_break_cp(char32_t c, bool& strong) {
  switch (c) {
    case '.':
    case ';':
    case '!':
    case '?':
    case 0x61F:
    case 0x61B:
    case 0x2026:
      strong = true;
      return true;
    case ',':
    case ':':
    case 0x60C:
    case '(':
    case ')':
    case '[':
    case ']':
    case '"':
    case 0xAB:
    case 0xBB:
    case 0xBF:
    case 0xA1:
    case 0x2013:
    case 0x2014:
    case 0x201C:
    case 0x201D:
    case '/':
    case '\n':
      strong = false;
      return true;
    default:
      return false;
  }
}

bool is_space_cp(char32_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == 0xA0 || c == 0x202F ||
         c == 0x2009 || c == 0x200F || c == 0x200E || c == 0x200B;
}

// A single digit that stands for an Arabic sound (2 ء, 3 ع, 5 خ, 7 ح, 8 ه, 9 ق) followed by at
// least three letters with a vowel, that are not a unit or a currency written against a number
// ("3euros", "5km", "2eme").
bool darija_latin_word(const std::string& digits, const std::string& letters) {
  if (digits.size() != 1 || std::string("235789").find(digits[0]) == std::string::npos)
    return false;
  if (letters.size() < 3) return false;
  bool vowel = false;
  for (unsigned char c : letters) {
    if (c >= 0x80 || !std::isalpha(c)) return false;  // ASCII letters only
    vowel |= std::string("aeiou").find(static_cast<char>(c)) != std::string::npos;
  }
  if (!vowel) return false;
  static const char* units[] = {"eur", "dol", "dh", "dir", "usd", "mad", "buck", "cent",
                                "km", "kg", "ieme", "eme", "min", "hour", "heure", "mois",
                                "month", "year", "day", "week", "ans", "jour", "pound", "per"};
  for (const char* u : units) {
    if (letters.rfind(u, 0) == 0) return false;
  }
  return true;
}

bool is_digit_cp(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 0x660 && c <= 0x669) || (c >= 0x6F0 && c <= 0x6F9);
}

int digit_val(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 0x660 && c <= 0x669) return static_cast<int>(c - 0x660);
  return static_cast<int>(c - 0x6F0);
}

bool is_apostrophe(char32_t c) {
  return c == '\'' || c == 0x2019 || c == 0x2BC || c == 0x2018;
}

bool is_word_cp(char32_t c) {
  if (c == 0xFFFD) return false;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  if (c == '&' || c == '_') return true;
  if (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) return true;
  if (c >= 0x600 && c <= 0x6FF) {
    return !(c == 0x60C || c == 0x61B || c == 0x61F || (c >= 0x660 && c <= 0x669) ||
             (c >= 0x6F0 && c <= 0x6F9));
  }
  return c >= 0x370 && !is_space_cp(c) && c != 0x2019 && c != 0x2018 && c != 0x201C &&
         c != 0x201D && c != 0x2013 && c != 0x2014 && c != 0x2026 && c != 0x20AC &&
         (c < 0x2000 || c > 0x206F);
}

}  // namespace

std::string fold(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) fold_cp(out, next_cp(s, i));
  return out;
}

std::string lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t c = next_cp(s, i);
    if (c == 0x2019 || c == 0x2018 || c == 0x2BC) c = '\'';
    put_cp(out, lower_cp(c));
  }
  return out;
}

std::string capitalize_first(std::string_view s) {
  if (s.empty()) return std::string(s);
  size_t i = 0;
  char32_t c = next_cp(s, i);
  std::string out;
  if (c >= 'a' && c <= 'z') {
    c -= 32;
  } else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
    c -= 32;
  }
  put_cp(out, c);
  out.append(s.substr(i));
  return out;
}

bool has_arabic(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t c = next_cp(s, i);
    if (c >= 0x600 && c <= 0x6FF) return true;
  }
  return false;
}

bool starts_upper(std::string_view s) {
  if (s.empty()) return false;
  size_t i = 0;
  char32_t c = next_cp(s, i);
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

std::vector<Token> tokenize(std::string_view s, const std::vector<SymbolForm>& symbols_in) {
  std::vector<SymbolForm> symbols = symbols_in;
  std::sort(symbols.begin(), symbols.end(), [](const SymbolForm& a, const SymbolForm& b) {
    return a.symbol.size() > b.symbol.size();
  });
  std::vector<Token> out;
  auto push_word = [&](size_t b, size_t e) {
    if (e <= b) return;
    std::string_view w = s.substr(b, e - b);
    // French elision: l'essence, j'ai, qu'il -> "l'", "essence". aujourd'hui stays whole.
    std::string f = fold(w);
    size_t ap = f.find('\'');
    if (ap != std::string::npos && f.rfind("aujourd", 0) != 0) {
      std::string head = f.substr(0, ap);
      static const char* elisions[] = {"l", "d", "j",  "n",     "s",      "m",
                                       "t", "c", "qu", "jusqu", "lorsqu", "puisqu"};
      bool is_elision = false;
      for (auto* e2 : elisions) is_elision |= head == e2;
      size_t apb = w.find('\'');
      size_t aplen = 1;
      if (apb == std::string_view::npos) {
        apb = w.find("\xE2\x80\x99");
        aplen = 3;
      }
      if (is_elision && apb != std::string_view::npos && apb + aplen < w.size()) {
        Token t1;
        t1.kind = Token::Word;
        t1.text = std::string(w.substr(0, apb + aplen));
        t1.key = head + "'";
        t1.lower = lower(t1.text);
        t1.begin = b;
        t1.end = b + apb + aplen;
        out.push_back(t1);
        Token t2;
        t2.kind = Token::Word;
        t2.text = std::string(w.substr(apb + aplen));
        t2.key = fold(t2.text);
        t2.lower = lower(t2.text);
        t2.begin = b + apb + aplen;
        t2.end = e;
        out.push_back(t2);
        return;
      }
    }
    Token t;
    t.kind = Token::Word;
    t.text = std::string(w);
    t.key = f;
    t.lower = lower(w);
    t.begin = b;
    t.end = e;
    out.push_back(t);
  };

  size_t i = 0;
  while (i < s.size()) {
    // currency symbols first
    bool matched = false;
    for (const auto& sym : symbols) {
      if (!sym.symbol.empty() && s.substr(i, sym.symbol.size()) == sym.symbol) {
        Token t;
        t.kind = Token::Currency;
        t.text = sym.symbol;
        t.key = fold(sym.symbol);
        t.lower = t.key;
        t.code = sym.code;
        t.begin = i;
        t.end = i + sym.symbol.size();
        out.push_back(t);
        i = t.end;
        matched = true;
        break;
      }
    }
    if (matched) continue;
    size_t start = i;
    char32_t c = next_cp(s, i);
    bool strong = false;
    if (is_space_cp(c)) continue;
    if (is_digit_cp(c)) {
      // digits with inner separators; dates 2024-03-05 and 5/3/2024
      std::vector<std::pair<std::string, char32_t>> groups;  // digits, separator before
      std::string cur;
      cur += static_cast<char>('0' + digit_val(c));
      size_t j = i;
      char32_t sep_before = 0;
      while (j < s.size()) {
        size_t k = j;
        char32_t d = next_cp(s, k);
        if (is_digit_cp(d)) {
          cur += static_cast<char>('0' + digit_val(d));
          j = k;
          continue;
        }
        if (d == '.' || d == ',' || d == '-' || d == '/') {
          size_t k2 = k;
          if (k2 < s.size()) {
            char32_t d2 = next_cp(s, k2);
            if (is_digit_cp(d2)) {
              groups.push_back({cur, sep_before});
              sep_before = d;
              cur.clear();
              j = k;
              continue;
            }
          }
        }
        break;
      }
      groups.push_back({cur, sep_before});
      i = j;
      Token t;
      t.begin = start;
      t.end = i;
      t.text = std::string(s.substr(start, i - start));
      t.key = fold(t.text);
      t.lower = t.key;
      bool has_dash = false, has_slash = false;
      for (auto& g : groups) {
        has_dash |= g.second == '-';
        has_slash |= g.second == '/';
      }
      if (has_dash || has_slash) {
        int y = 0, m = 0, d = 0;
        bool ok = false;
        if (has_dash && groups.size() == 3 && groups[0].first.size() == 4 &&
            groups[1].first.size() <= 2 && groups[2].first.size() <= 2) {
          y = std::stoi(groups[0].first);
          m = std::stoi(groups[1].first);
          d = std::stoi(groups[2].first);
          ok = true;
        } else if (groups.size() >= 2 && groups.size() <= 3 && groups[0].first.size() <= 2 &&
                   groups[1].first.size() <= 2) {
          d = std::stoi(groups[0].first);
          m = std::stoi(groups[1].first);
          y = groups.size() == 3 ? (groups[2].first.size() <= 4 ? std::stoi(groups[2].first) : -1)
                                 : 0;
          if (y > 0 && y < 100) y += 2000;
          ok = true;
        }
        if (ok && y >= 0 && m >= 1 && m <= 12 && d >= 1 && d <= 31) {
          t.kind = Token::Date;
          char buf[48];
          std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
          t.code = buf;  // year 0 = not said
          out.push_back(t);
          continue;
        }
        // not a date: keep the first group as a number and drop the rest
      }
      // number: decide which separators are thousands and which is the decimal point
      t.kind = Token::Number;
      std::string intpart, frac;
      if (groups.size() == 1) {
        intpart = groups[0].first;
      } else {
        // last group of exactly three digits after a separator used as thousands
        bool thousands = true;
        for (size_t g = 1; g < groups.size(); ++g) {
          if (groups[g].first.size() != 3 || groups[g].second == '-' || groups[g].second == '/')
            thousands = false;
        }
        if (thousands && groups[0].first.size() <= 3) {
          for (auto& g : groups) intpart += g.first;
        } else {
          for (size_t g = 0; g + 1 < groups.size(); ++g) intpart += groups[g].first;
          frac = groups.back().first;
        }
      }
      t.digits = static_cast<int>(intpart.size());
      double v = 0;
      for (char ch : intpart) v = v * 10 + (ch - '0');
      double scale = 0.1;
      for (char ch : frac) {
        v += (ch - '0') * scale;
        scale /= 10;
      }
      t.value = v;
      t.integer = frac.empty();
      // ordinal suffix stuck to the digits: 3rd, 1st, 21st, 3e, 1er, 3º
      size_t k = i;
      std::string suffix;
      while (k < s.size()) {
        size_t k2 = k;
        char32_t d = next_cp(s, k2);
        if (!is_word_cp(d) && d != 0xBA && d != 0xAA) break;
        std::string tmp;
        put_cp(tmp, d);
        suffix += fold(tmp);
        k = k2;
      }
      if (!suffix.empty()) {
        static const char* ords[] = {"st", "nd",  "rd", "th", "er", "ere",
                                     "e",  "eme", "o",  "a",  "º",  "ª"};
        bool is_ord = false;
        for (auto* o : ords) is_ord |= suffix == o;
        if (is_ord) {
          t.kind = Token::Word;  // ordinal day, read by the date finder
          t.text = std::string(s.substr(start, k - start));
          t.key = "#ord";
          t.lower = t.key;
          t.end = k;
          i = k;
        } else if (darija_latin_word(std::string(s.substr(start, i - start)), suffix)) {
          // Moroccan Arabic in Latin letters writes some sounds with digits: "9ahwa", "3endo",
          // "3echrin" are words, not a number and a word
          t.kind = Token::Word;
          t.text = std::string(s.substr(start, k - start));
          t.key = fold(t.text);
          t.lower = lower(t.text);
          t.end = k;
          i = k;
        } else if (suffix == "h" || suffix == "k") {
          // 8h (time) or 2k (thousand): keep as a word so it is never an amount by accident
          t.kind = Token::Word;
          t.text = std::string(s.substr(start, k - start));
          t.key = fold(t.text);
          t.lower = t.key;
          t.end = k;
          i = k;
        }
      }
      out.push_back(t);
      continue;
    }
    if (is_break_cp(c, strong)) {
      Token t;
      t.kind = Token::Break;
      t.strong = strong;
      t.begin = start;
      t.end = i;
      t.text = std::string(s.substr(start, i - start));
      t.key = t.text;
      out.push_back(t);
      continue;
    }
    if (c == 0x20AC || c == '$' || c == 0xA3 || c == 0xA5) {
      // a symbol no sent currency claims: kept as a currency token without code
      Token t;
      t.kind = Token::Currency;
      t.begin = start;
      t.end = i;
      t.text = std::string(s.substr(start, i - start));
      t.key = t.text;
      out.push_back(t);
      continue;
    }
    if (is_word_cp(c) || is_apostrophe(c)) {
      if (is_apostrophe(c)) continue;  // a stray leading apostrophe
      size_t j = i;
      while (j < s.size()) {
        size_t k = j;
        char32_t d = next_cp(s, k);
        if (is_word_cp(d) || is_digit_cp(d)) {
          j = k;
          continue;
        }
        if (is_apostrophe(d) && k < s.size()) {
          size_t k2 = k;
          char32_t d2 = next_cp(s, k2);
          if (is_word_cp(d2)) {
            j = k;
            continue;
          }
        }
        break;
      }
      push_word(start, j);
      i = j;
      continue;
    }
    // anything else (hyphen, symbols, emoji): separates words
  }
  return out;
}

}  // namespace pennix::functions::text
