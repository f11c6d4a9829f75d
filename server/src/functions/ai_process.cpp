/*
 * Turns a recorded or typed sentence into a JSON list of expenses. Both handlers reduce their
 * input to form data, from which a checked request is read; a recording is then decoded,
 * transcribed and corrected, while typed text skips those steps. The resulting text is interpreted
 * by the configured chat service, or by the local interpreter when that gives no usable answer.
 * Refusals travel as a status with a JSON error instead of a request, and exceptions end as status
 * 500. Settings and the pool of speech workers are process-wide and are created on first use.
 */
#include "ai_process.h"

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>

#include "../util/json_depth.h"
#include "ai_process_parts.h"
#include "audio.h"
#include "input_limits.h"
#include "multipart.h"
#include "remote.h"
#include "speech.h"
#include "speech_pool.h"
#include "text.h"

#ifndef PENNIX_SPHINX_LM_DEFAULT
// These defaults apply only when the build defines none, and the matching environment variable
// takes precedence over either.
#define PENNIX_SPHINX_LM_DEFAULT ""
#endif
#ifndef PENNIX_SPHINX_DICT_DEFAULT
#define PENNIX_SPHINX_DICT_DEFAULT ""
#endif
#ifndef PENNIX_SPEECH_WORKER_DEFAULT
#define PENNIX_SPEECH_WORKER_DEFAULT ""
#endif

namespace pennix::functions {

using nlohmann::json;

// ---------------------------------------------------------------- settings

namespace {

// A variable that is set but empty counts as unset, so clearing one in the environment brings the
// fallback back.
std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// Guards the pointer below, both when settings are installed and when the first reader creates
// them from the environment.
std::mutex g_settings_mu;
std::unique_ptr<AiProcessSettings> g_settings;

// The fault hook of the tests: honoured only when the backend itself runs with
// PENNIX_SPEECH_TEST_FAULTS=1 (and the worker checks the same again).
bool test_faults_enabled() {
  const char* v = std::getenv("PENNIX_SPEECH_TEST_FAULTS");
  return v && std::string(v) == "1";
}

// The pool is built once, at the first call, from the settings in force at that moment. Settings
// installed later do not change its executable, worker count or time limit, so
// configure_ai_process has to run before the first transcription or pid query.
SpeechWorkerPool& speech_workers() {
  static SpeechWorkerPool pool(speech_worker_options(ai_process_settings()));
  return pool;
}

// pennix-speech-worker beside the running program (an installed or relocated build), else the
// one this library was built with.
std::string default_speech_worker() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    auto beside = self.parent_path() / "pennix-speech-worker";
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
  return PENNIX_SPEECH_WORKER_DEFAULT;
}

// The whole value must be a decimal number within min and max; otherwise the fallback is used
// rather than the nearest limit. With fallback 2 and range 1 to 64, "8" gives 8, while "100" and
// "8x" both give 2. An overflowing number is clamped by strtol to the limits of long, which the
// ranges used here reject as well.
long env_number(const char* name, long fallback, long min, long max) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (!end || *end || n < min || n > max) return fallback;
  return n;
}

}  // namespace

// Translates the settings into what the pool needs to start a worker: command line, a minimal
// environment, resource limits, the account to run as, the number of workers and the time limit.
// It reads TMPDIR from the backend's environment too, so the result depends on more than the
// settings passed in.
SpeechWorkerOptions speech_worker_options(const AiProcessSettings& s) {
  SpeechWorkerOptions o;
  o.executable = s.speech_worker;
  o.args = {"--hmm",  s.sphinx_hmm,  "--lm",      s.sphinx_lm,
            "--dict", s.sphinx_dict, "--cmudict", s.sphinx_cmudict};
  // The worker gets no secret of the backend: only what it needs. Its model's files come as
  // arguments; it writes a request's vocabulary under TMPDIR.
  o.env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  // Copied only when set, so an unset variable stays unset in the worker instead of becoming an
  // empty one.
  for (const char* name : {"TMPDIR", "PENNIX_SPEECH_TEST_FAULTS"}) {
    if (const char* v = std::getenv(name)) o.env.push_back(std::string(name) + "=" + v);
  }
  // A recording's decoder needs a few hundred MB; the CPU limit is for the worker's whole life
  // (it is reused): it retires itself well before (speech_worker.cpp). Files it writes are a
  // request's language model and dictionary, a few MB.
  o.limits = util::program_limits(1024ul * 1024ul * 1024ul, 3600, 64, 64ul * 1024ul * 1024ul);
  // As root, the workers run as an unprivileged account when it can read the model and write
  // the scratch folder; else (a model under a private folder) they stay with the backend's.
  if (auto account = util::unprivileged_account_if_root()) {
    const char* tmp = std::getenv("TMPDIR");
    // The checks go by use: execute for the program, read and search for the model folder, read
    // for the single files, write and search for the scratch folder, which is /tmp when TMPDIR is
    // unset or empty.
    std::vector<std::pair<std::string, int>> needed = {
        {s.speech_worker, X_OK},  {s.sphinx_hmm, R_OK | X_OK},
        {s.sphinx_lm, R_OK},      {s.sphinx_dict, R_OK},
        {s.sphinx_cmudict, R_OK}, {tmp && *tmp ? tmp : "/tmp", W_OK | X_OK}};
    // Being able to list the model folder says nothing about the files in it, so each entry is
    // added to the list as well. With the error code, a folder that cannot be opened adds no
    // entries instead of throwing; the folder itself is still in the list.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(s.sphinx_hmm, ec))
      needed.push_back({e.path().string(), R_OK});
    if (util::account_can_access(*account, needed))
      o.as = account;
    else
      std::cerr << "pennix-backend: the speech workers run as the backend's account: the "
                   "unprivileged account cannot read their model or write TMPDIR"
                << std::endl;
  }
  o.max_workers = s.speech_workers;
  o.time_limit = std::chrono::milliseconds(s.speech_time_limit_ms);
  return o;
}

AiProcessSettings ai_process_settings_from_env() {
  AiProcessSettings s;
  s.ffmpeg = env_or("PENNIX_FFMPEG", "/usr/bin/ffmpeg");
  s.sphinx_hmm = env_or("PENNIX_SPHINX_HMM", "/usr/share/pocketsphinx/model/en-us/en-us");
  s.sphinx_lm = env_or("PENNIX_SPHINX_LM", PENNIX_SPHINX_LM_DEFAULT);
  s.sphinx_dict = env_or("PENNIX_SPHINX_DICT", PENNIX_SPHINX_DICT_DEFAULT);
  s.sphinx_cmudict =
      env_or("PENNIX_SPHINX_CMUDICT", "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict");
  // The order of preference is the environment variable, then a worker beside the running program,
  // then the built-in path.
  s.speech_worker = env_or("PENNIX_SPEECH_WORKER", default_speech_worker());
  // Two workers unless told otherwise, from 1 to 64; the time limit below is in milliseconds, 45
  // seconds by default and between 0.1 second and 10 minutes.
  s.speech_workers = static_cast<size_t>(env_number("PENNIX_SPEECH_WORKERS", 2, 1, 64));
  s.speech_time_limit_ms = env_number("PENNIX_SPEECH_TIME_LIMIT_MS", 45000, 100, 600000);
  s.transcribe_url = env_or("PENNIX_TRANSCRIBE_URL", "");
  s.transcribe_key = env_or("PENNIX_TRANSCRIBE_KEY", "");
  s.transcribe_model = env_or("PENNIX_TRANSCRIBE_MODEL", "whisper-large-v3");
  s.chat_url = env_or("PENNIX_CHAT_URL", "");
  s.chat_key = env_or("PENNIX_CHAT_KEY", "");
  s.chat_model = env_or("PENNIX_CHAT_MODEL", "");
  return s;
}

void configure_ai_process(const AiProcessSettings& settings) {
  std::lock_guard<std::mutex> lock(g_settings_mu);
  g_settings = std::make_unique<AiProcessSettings>(settings);
}

// Reads the environment on the first call unless configure_ai_process came first; later changes to
// the environment are not seen. The lock covers the creation, so two threads arriving together do
// not both build the settings.
const AiProcessSettings& ai_process_settings() {
  std::lock_guard<std::mutex> lock(g_settings_mu);
  if (!g_settings) g_settings = std::make_unique<AiProcessSettings>(ai_process_settings_from_env());
  return *g_settings;
}

// ---------------------------------------------------------------- request

std::string error_json(std::string_view message) {
  return json{{"error", std::string(message)}}.dump();
}

namespace {

FunctionResult fail(int status, std::string_view message) {
  return {status, error_json(message)};
}

// Gives an empty string for a missing key, a value of another type or something that is not an
// object. Callers rely on this to pass array elements in without checking their shape first.
std::string str_member(const json& o, const char* key) {
  if (!o.is_object()) return {};
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Accepts the loose booleans that clients and language models send. Null, 0, the empty string and
// the exact text "false" are false; other strings, including "0" and "False", are true, and so is
// an array or object, even an empty one.
bool truthy(const json& o, const char* key) {
  if (!o.is_object()) return false;
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) return !it->get<std::string>().empty() && it->get<std::string>() != "false";
  return true;
}

// Takes a number or a text that starts with one, with a comma read as the decimal point: "12,50"
// becomes 12.5 and "7 EUR" becomes 7. Whatever has no leading number gives 0, the same as a
// missing key, so callers cannot tell the two apart.
double number_member(const json& o, const char* key) {
  if (!o.is_object()) return 0;
  auto it = o.find(key);
  if (it == o.end()) return 0;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    std::string s = it->get<std::string>();
    std::replace(s.begin(), s.end(), ',', '.');
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end && end != s.c_str()) return v;
  }
  return 0;
}

// Reads one expense, either from the client's current list or from the chat service's answer, so
// both get the same leniency. Missing fields stay empty; no field makes it fail.
DetectedItem item_from_json(const json& o) {
  DetectedItem it;
  it.amount = number_member(o, "amount");
  it.currency = str_member(o, "currency");
  for (auto& c : it.currency) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  it.item = str_member(o, "item");
  it.category = str_member(o, "category");
  it.wallet = str_member(o, "wallet");
  it.merchant = str_member(o, "merchant");
  it.note = str_member(o, "note");
  it.date = str_member(o, "date");
  it.is_debt = truthy(o, "is_debt");
  // An item is never both: a debt wins over a recurring payment. A recurring one without a
  // frequency is taken as monthly.
  it.is_recurring = truthy(o, "is_recurring") && !it.is_debt;
  it.frequency = str_member(o, "frequency");
  if (it.is_recurring && it.frequency.empty()) it.frequency = "monthly";
  it.due_date = str_member(o, "due_date");
  return it;
}

// A JSON field that must hold an array; absent means empty.
std::optional<FunctionResult> json_array_field(const FormData& form, const char* name, json& out) {
  const FormPart* p = form.find(name);
  if (!p) {
    out = json::array();
    return std::nullopt;
  }
  // The nesting depth is checked before parsing, and text nested too deeply is treated like
  // invalid JSON. The parser is told not to throw, so bad input shows up as a discarded value and
  // leads to a 400 rather than an exception.
  out = util::json_depth_within(p->data) ? json::parse(p->data, nullptr, false)
                                         : json(json::value_t::discarded);
  if (out.is_discarded())
    return fail(400, std::string("The field ") + name + " is not valid JSON.");
  if (!out.is_array())
    return fail(400, std::string("The field ") + name + " must be a JSON array.");
  return std::nullopt;
}

// The number of characters of well-formed UTF-8 text; nullopt for anything else.
std::optional<std::size_t> utf8_characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The high bits of the first byte tell how many continuation bytes follow. The value 9 marks a
    // byte that cannot start a character, such as a stray continuation byte.
    const std::size_t extra = c < 0x80           ? 0
                              : (c >> 5) == 0x6  ? 1
                              : (c >> 4) == 0xe  ? 2
                              : (c >> 3) == 0x1e ? 3
                                                 : 9;
    // First bytes below 0xc2 with one continuation byte would be overlong forms of ASCII. The last
    // test catches a character cut off by the end of the text, which also keeps the loop below
    // inside it.
    if (extra == 9 || (extra == 1 && c < 0xc2) || i + extra >= text.size()) return std::nullopt;
    // The mask keeps the payload bits of the first byte: 0x1f, 0x0f or 0x07 for one, two or three
    // continuation bytes. For the bytes c3 a9, 0xc3 leaves 3, and 3 shifted by 6 joined with 0x29
    // gives 0xe9, counted as one character.
    std::uint32_t cp = extra == 0 ? c : c & (0x3fu >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xc0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (d & 0x3f);
    }
    // Overlong forms, surrogates and values past the last code point are not characters.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)) ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return std::nullopt;
    i += extra + 1;
  }
  return count;
}

}  // namespace

std::variant<AiRequest, FunctionResult> read_ai_request(std::string_view content_type,
                                                        std::string_view body) {
  // The size is checked before anything is parsed, so an oversized body costs no parsing.
  if (body.size() > kMaxBodyBytes) return fail(413, "The request is larger than 25 MB.");
  auto boundary = multipart_boundary(content_type);
  if (!boundary) return fail(400, "The request must be multipart/form-data with a boundary.");
  std::string perr;
  auto form = parse_multipart(body, *boundary, perr);
  if (!form) return fail(400, "The multipart body is malformed: " + perr + ".");
  return read_ai_request_form(*form);
}

// Checks the fields in a fixed order and returns the first refusal, so a request with several
// mistakes reports only one. Either a text part or an audio part with a file name is required; the
// remaining fields are optional, but those with a fixed format must be valid when present.
std::variant<AiRequest, FunctionResult> read_ai_request_form(const FormData& formd) {
  const FormData* form = &formd;
  AiRequest req;
  const FormPart* audio = form->find("audio");
  if (const FormPart* text = form->find("text")) {
    // A typed sentence takes the recording's place: it is read as a transcript would be.
    if (audio)
      return fail(400, "Send either a recording (audio) or a typed sentence (text), not both.");
    // The limit counts characters, not bytes, so accented or non-Latin text is not cut short; the
    // count also proves the text is valid UTF-8 before it goes into JSON.
    const auto characters = utf8_characters(text->data);
    if (!characters) return fail(400, "The text is not valid UTF-8.");
    if (text->data.find_first_not_of(" \t\r\n") == std::string_view::npos)
      return fail(400, "The text is empty.");
    if (*characters > limits::kMaxTranscriptChars)
      return fail(400, "The text is longer than " + std::to_string(limits::kMaxTranscriptChars) +
                           " characters.");
    req.text = std::string(text->data);
  } else {
    // A part named audio without a file name is an ordinary form field, not an upload, and counts
    // as missing.
    if (!audio || !audio->filename) return fail(400, "The audio file is missing.");
    if (audio->data.empty()) return fail(400, "The audio file is empty.");
    req.audio = audio->data;
    req.audio_filename = *audio->filename;
    req.audio_type = audio->content_type;
  }
  if (auto* p = form->find("provider")) req.provider = std::string(p->data);
  if (auto* p = form->find("language")) req.language = std::string(p->data);
  if (auto* p = form->find("localDate")) {
    req.local_date = parse_iso_date(p->data);
    if (!req.local_date) return fail(400, "The field localDate must be a date (YYYY-MM-DD).");
  }
  if (auto* p = form->find("timeZone")) {
    // An IANA name ("Africa/Casablanca", "Etc/GMT+1"): it is only passed on, never opened.
    const bool named = !p->data.empty() && p->data.size() <= 64 &&
                       std::all_of(p->data.begin(), p->data.end(), [](char c) {
                         return std::isalnum(static_cast<unsigned char>(c)) || c == '/' ||
                                c == '_' || c == '-' || c == '+';
                       });
    if (!named)
      return fail(400, "The field timeZone must be a time zone name such as Africa/Casablanca.");
    req.time_zone = std::string(p->data);
  }

  json wallets, categories, currencies, hints, current;
  for (auto [name, target] :
       {std::pair{"wallets", &wallets}, std::pair{"categories", &categories},
        std::pair{"currencies", &currencies}, std::pair{"dictionaryHints", &hints}}) {
    if (auto err = json_array_field(*form, name, *target)) return *err;
  }
  // Both arrays and objects are accepted here, so json_array_field does not fit. Other shapes pass
  // too and simply yield no corrections in apply_correction_mappings.
  if (auto* p = form->find("correctionMappings")) {
    req.correction_mappings = util::json_depth_within(p->data)
                                  ? json::parse(p->data, nullptr, false)
                                  : json(json::value_t::discarded);
    if (req.correction_mappings.is_discarded())
      return fail(400, "The field correctionMappings is not valid JSON.");
  }
  for (const auto& w : wallets) {
    // A wallet without a name is skipped, not refused, as are categories without an id and
    // currencies without a code below.
    std::string name = str_member(w, "name");
    if (!name.empty()) req.context.wallets.push_back({name, str_member(w, "description")});
  }
  for (const auto& c : categories) {
    CategoryInfo ci;
    ci.id = str_member(c, "id");
    // This also drops elements that are not objects, because str_member returns an empty id for
    // them; the member accesses below depend on it.
    if (ci.id.empty()) continue;
    if (c.contains("names") && c["names"].is_object()) {
      for (const auto& [lang, v] : c["names"].items()) {
        // Languages may share a name for a category; it is taken once from the translations.
        if (v.is_string() &&
            std::find(ci.names.begin(), ci.names.end(), v.get<std::string>()) == ci.names.end())
          ci.names.push_back(v.get<std::string>());
      }
    }
    std::string name = str_member(c, "name");
    if (!name.empty()) ci.names.push_back(name);
    ci.description = str_member(c, "description");
    req.context.categories.push_back(std::move(ci));
  }
  for (const auto& c : currencies) {
    CurrencyInfo ci;
    ci.code = str_member(c, "code");
    if (ci.code.empty()) continue;
    // Codes are upper-cased here and in item_from_json, so the two compare equal whatever case the
    // client or the chat service used.
    for (auto& ch : ci.code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ci.symbol = str_member(c, "symbol");
    ci.display_name = str_member(c, "display_name");
    if (c.contains("spoken_forms") && c["spoken_forms"].is_array()) {
      for (const auto& s : c["spoken_forms"]) {
        if (s.is_string()) ci.spoken_forms.push_back(s.get<std::string>());
      }
    }
    ci.is_popular = truthy(c, "is_popular");
    req.context.currencies.push_back(std::move(ci));
  }
  for (const auto& h : hints) {
    if (h.is_string() && !h.get<std::string>().empty())
      req.context.dictionary.push_back(h.get<std::string>());
  }
  // The interpreter gets an empty language for "auto", while req.language keeps the word for the
  // transcription and chat services.
  req.context.language = req.language == "auto" ? std::string() : req.language;
  if (auto* p = form->find("originalTranscript")) req.original_transcript = std::string(p->data);
  // Presence alone selects correction mode: an empty array still means that the sentence corrects
  // a list, whereas an absent field means new expenses.
  if (form->find("currentExpenses")) {
    if (auto err = json_array_field(*form, "currentExpenses", current)) return *err;
    std::vector<DetectedItem> items;
    for (const auto& e : current) {
      if (!e.is_object()) return fail(400, "Every element of currentExpenses must be an object.");
      items.push_back(item_from_json(e));
    }
    req.current = std::move(items);
  }
  return req;
}

// ---------------------------------------------------------------- transcript

std::string apply_correction_mappings(const std::string& transcript, const json& mappings) {
  std::vector<std::pair<std::string, std::string>> pairs;
  auto take = [&](const json& m) {
    if (m.is_array() && m.size() == 2 && m[0].is_string() && m[1].is_string()) {
      pairs.emplace_back(m[0].get<std::string>(), m[1].get<std::string>());
      return;
    }
    if (!m.is_object()) return;
    // The accepted spellings of a pair, tried in this order; the first one with a non-empty source
    // and a text as target is used.
    static const std::pair<const char*, const char*> keys[] = {
        {"from", "to"},           {"wrong", "correct"},
        {"heard", "meant"},       {"pattern", "replacement"},
        {"source", "target"},     {"original", "corrected"},
        {"incorrect", "correct"}, {"misheard", "correct"}};
    for (auto [a, b] : keys) {
      std::string x = str_member(m, a), y = str_member(m, b);
      // The target may be empty, which removes the heard words, so its type is checked instead of
      // its content.
      if (!x.empty() && m.contains(b) && m[b].is_string()) {
        pairs.emplace_back(x, y);
        return;
      }
    }
  };
  if (mappings.is_array()) {
    for (const auto& m : mappings) take(m);
  } else if (mappings.is_object()) {
    for (const auto& [k, v] : mappings.items()) {
      if (v.is_string() && !k.empty()) pairs.emplace_back(k, v.get<std::string>());
    }
  }
  std::string out = transcript;
  // Each pair works on the result of the one before, so with a to b followed by b to c, an "a"
  // ends as "c". Within one pair the replacement goes to a separate string and is not searched
  // again, so a pair whose target contains its source still ends.
  for (const auto& [from, to] : pairs) {
    if (from.empty()) continue;
    std::string lf = text::lower(from);
    std::string res;
    size_t i = 0;
    while (i < out.size()) {
      std::string window = text::lower(out.substr(i, from.size()));
      bool left_ok = i == 0 || !std::isalnum(static_cast<unsigned char>(out[i - 1]));
      size_t after = i + from.size();
      bool right_ok = after >= out.size() || !std::isalnum(static_cast<unsigned char>(out[after]));
      if (window == lf && left_ok && right_ok) {
        res += to;
        i = after;
      } else {
        res += out[i++];
      }
    }
    out = res;
  }
  return out;
}

// Gathers the names the speaker is likely to say, for the offline decoder. Duplicates and empty
// display names are passed on as they are.
std::vector<std::string> request_vocabulary(const AiRequest& req) {
  std::vector<std::string> words;
  for (const auto& c : req.context.categories) {
    for (const auto& n : c.names) words.push_back(n);
  }
  for (const auto& w : req.context.wallets) words.push_back(w.name);
  for (const auto& c : req.context.currencies) {
    for (const auto& s : c.spoken_forms) words.push_back(s);
    words.push_back(c.display_name);
  }
  for (const auto& d : req.context.dictionary) words.push_back(d);
  return words;
}

// Asking for the pids creates the pool if no transcription has done so yet.
std::vector<int> speech_worker_pids() {
  auto pids = speech_workers().worker_pids();
  return {pids.begin(), pids.end()};
}

// Tries the configured service first and falls back to the offline workers. The service receives
// the recording as uploaded, the workers the decoded samples. On failure error is filled in and
// status, when given, holds the code to answer with; after a success status carries no meaning.
std::optional<std::string> transcribe_for_request(const AiRequest& req, const DecodedAudio& audio,
                                                  std::string& error, int* status) {
  const auto& s = ai_process_settings();
  // Whichever provider the spoken language's variant names, the configured service is the one
  // that can hear that language; without one, the offline decoder (English only) answers.
  if (!s.transcribe_url.empty()) {
    RemoteEndpoint ep{s.transcribe_url, s.transcribe_key, s.transcribe_model};
    std::string rerr;
    auto t = remote_transcribe(ep, req.audio, req.audio_filename, req.audio_type, req.language,
                               req.context.dictionary, rerr);
    if (t) return t;
    // the offline decoder answers when the configured service does not
  }
  // Set before the model check, so a missing model answers 503; a worker failure replaces it with
  // its own status.
  if (status) *status = 503;
  if (s.sphinx_lm.empty() || s.sphinx_dict.empty()) {
    error = "No speech model is configured.";
    return std::nullopt;
  }
  std::string fault;
  // A fault is picked by a magic word among the request's dictionary hints, and only while the
  // test switch is on; otherwise such words are plain vocabulary.
  if (test_faults_enabled()) {
    for (const auto& d : req.context.dictionary) {
      if (d == "pennix-test-worker-crash") fault = "crash";
      if (d == "pennix-test-worker-hang") fault = "hang";
    }
  }
  // The vocabulary goes along with each request because the workers are shared between requests
  // with different categories and wallets.
  auto outcome = speech_workers().transcribe(audio.samples, request_vocabulary(req), fault);
  if (!outcome.transcript) {
    error = outcome.error;
    if (status) *status = outcome.status;
  }
  return outcome.transcript;
}

// ---------------------------------------------------------------- interpretation

json item_json(const DetectedItem& it) {
  json o;
  // Rounds to two decimals: 12.3456 becomes 1234.56, then 1235, then 12.35.
  o["amount"] = std::round(it.amount * 100) / 100;
  if (!it.currency.empty()) o["currency"] = it.currency;
  o["item"] = it.item;
  if (!it.category.empty()) o["category"] = it.category;
  if (!it.wallet.empty()) o["wallet"] = it.wallet;
  o["merchant"] = it.merchant;
  o["note"] = it.note;
  o["date"] = it.date;
  o["is_recurring"] = it.is_recurring;
  if (it.is_recurring)
    o["frequency"] = it.frequency.empty() ? std::string("monthly") : it.frequency;
  o["is_debt"] = it.is_debt;
  if (!it.due_date.empty()) o["due_date"] = it.due_date;
  return o;
}

namespace {

// Returns nothing when no chat service is configured, the call fails or the answer lacks an
// expenses array; the caller then interprets locally. An empty array is a valid answer and is
// returned as an empty list.
std::optional<std::vector<DetectedItem>> chat_interpret(const AiRequest& req,
                                                        const std::string& transcript,
                                                        const CivilDate& today) {
  const auto& s = ai_process_settings();
  if (s.chat_url.empty()) return std::nullopt;
  static const std::string system =
      "You extract expenses, debts and recurring payments from a spoken sentence. Answer with one "
      "JSON "
      "object {\"expenses\": [...]}; each element has amount (number), currency (one of the given "
      "codes), "
      "item (short description in the speaker's language), category (one of the given category "
      "ids), "
      "wallet (one of the given wallet names), merchant (shop, or for a debt the other person), "
      "note, "
      "date (YYYY-MM-DD, relative words resolved against today), is_recurring, frequency (weekly, "
      "monthly, "
      "quarterly or yearly), is_debt, due_date. In correction mode apply the spoken correction to "
      "current_expenses and return the whole corrected list.";
  // The request's data travels as a JSON document apart from the fixed instructions, so names and
  // the transcript need no escaping of their own.
  json ctx;
  ctx["today"] = today.iso();
  if (!req.time_zone.empty()) ctx["time_zone"] = req.time_zone;
  ctx["transcript"] = transcript;
  ctx["language"] = req.language;
  ctx["wallets"] = json::array();
  for (const auto& w : req.context.wallets)
    ctx["wallets"].push_back({{"name", w.name}, {"description", w.description}});
  ctx["categories"] = json::array();
  for (const auto& c : req.context.categories)
    ctx["categories"].push_back({{"id", c.id}, {"names", c.names}, {"description", c.description}});
  ctx["currencies"] = json::array();
  for (const auto& c : req.context.currencies)
    ctx["currencies"].push_back(
        {{"code", c.code}, {"symbol", c.symbol}, {"spoken_forms", c.spoken_forms}});
  // The list being corrected is sent only in correction mode, in the same form as the answer gives
  // items to the client.
  if (req.current) {
    ctx["mode"] = "correction";
    ctx["original_transcript"] = req.original_transcript.value_or("");
    ctx["current_expenses"] = json::array();
    for (const auto& it : *req.current) ctx["current_expenses"].push_back(item_json(it));
  }
  std::string err;
  auto content = remote_chat_json(RemoteEndpoint{s.chat_url, s.chat_key, s.chat_model}, system,
                                  ctx.dump(), err);
  if (!content) return std::nullopt;
  auto j = json::parse(*content, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("expenses") || !j["expenses"].is_array())
    return std::nullopt;
  std::vector<DetectedItem> out;
  // Elements that are not objects are skipped without discarding the rest, and an item without a
  // date gets today's.
  for (const auto& e : j["expenses"]) {
    if (!e.is_object()) continue;
    auto it = item_from_json(e);
    if (it.date.empty()) it.date = today.iso();
    out.push_back(std::move(it));
  }
  return out;
}

}  // namespace

std::vector<DetectedItem> interpret_for_request(const AiRequest& req, const std::string& transcript,
                                                const CivilDate& today) {
  // An engaged but empty result also counts as the chat service's answer, so the local interpreter
  // is not asked for a second opinion.
  if (auto chat = chat_interpret(req, transcript, today)) return *chat;
  InterpretContext ctx = req.context;
  ctx.today = today;
  if (req.current) return apply_correction(transcript, *req.current, ctx);
  return interpret_transcript(transcript, ctx);
}

// Believes the client's date only if it lies within one day of the UTC date, which covers the time
// zones in use. With 10 May in UTC, 9, 10 and 11 May are accepted; for 12 May, or without a date,
// the server's civil_today is used.
CivilDate request_today(const AiRequest& req, std::time_t now) {
  if (req.local_date) {
    std::tm tm{};
    gmtime_r(&now, &tm);
    const CivilDate utc{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
    for (int offset : {-1, 0, 1})
      if (add_days(utc, offset) == *req.local_date) return *req.local_date;
  }
  return civil_today();
}

// ---------------------------------------------------------------- handler

namespace {

// Takes the parse result as it is, refusal included, so both handlers share one path from there
// on.
FunctionResult process(const std::variant<AiRequest, FunctionResult>& parsed) {
  if (auto* err = std::get_if<FunctionResult>(&parsed)) return *err;
  const AiRequest& req = std::get<AiRequest>(parsed);
  const auto& settings = ai_process_settings();

  std::string text;
  if (req.text) {
    // Typed: nothing to hear, and nothing misheard for the correction patterns to mend.
    text = *req.text;
  } else {
    // Decoding comes first even when a remote service will transcribe the original bytes, so
    // unreadable or overlong recordings are refused before anything is sent out.
    DecodedAudio audio = decode_to_pcm16k(req.audio, kMaxAudioSeconds, settings.ffmpeg);
    if (!audio.ok) return fail(400, "The recording could not be decoded.");
    if (audio.too_long) return fail(413, "The recording is longer than 30 seconds.");
    std::string error;
    int status = 503;
    auto transcript = transcribe_for_request(req, audio, error, &status);
    if (!transcript) return fail(status, error.empty() ? "Transcription is not available." : error);
    text = apply_correction_mappings(*transcript, req.correction_mappings);
  }

  // Fixed once and used for both the interpretation and the final pass over the answer, so the two
  // agree even when midnight passes in between.
  const CivilDate today = request_today(req, std::time(nullptr));
  auto items = interpret_for_request(req, text, today);
  json answer;
  answer["transcript"] = text;
  answer["expenses"] = json::array();
  for (const auto& it : items) answer["expenses"].push_back(item_json(it));
  // Runs on the finished JSON, so it covers the items of the chat service and of the local
  // interpreter alike.
  limits::hold_answer(answer, today.iso());
  return {200, answer.dump()};
}

}  // namespace

// The flag says that a service address is configured, not that the service answers.
std::string ai_process_capabilities_json() {
  return json{{"transcription_service", !ai_process_settings().transcribe_url.empty()},
              {"offline_languages", json::array({"en"})}}
      .dump();
}

// Exceptions stop here and become a plain 500; their text is not passed to the client.
FunctionResult handle_ai_process(std::string_view content_type, std::string_view body,
                                 const std::string&) {
  try {
    return process(read_ai_request(content_type, body));
  } catch (const std::exception&) {
    return fail(500, "The recording could not be processed.");
  }
}

// The entry for a form that is already split into fields. The total size comes from the caller,
// and the same limit applies as in read_ai_request, which this path bypasses.
FunctionResult handle_ai_process_form(const std::vector<FormField>& fields, size_t body_size,
                                      const std::string&) {
  if (body_size > kMaxBodyBytes) return fail(413, "The request is larger than 25 MB.");
  FormData form;
  for (const auto& f : fields) {
    FormPart& p = form.parts.emplace_back();
    p.name = f.name;
    // An empty file name is left unset, so an audio field without one is refused as missing, just
    // as in the multipart path.
    if (!f.filename.empty()) p.filename.emplace(f.filename);
    p.content_type = f.content_type;
    p.data = f.data;
  }
  try {
    return process(read_ai_request_form(form));
  } catch (const std::exception&) {
    return fail(500, "The recording could not be processed.");
  }
}

}  // namespace pennix::functions
