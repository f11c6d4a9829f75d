// ai-process and the speech workers over HTTP: a real pennix-backend (own PostgreSQL) whose
// users have the starter categories and wallets a new account gets, plus a Cash wallet, and the
// three default currencies with their spoken forms read from the backend. A recogniser that
// crashes, hangs or is killed fails one request with a JSON 5xx; the backend and the next
// request go on.
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <sstream>

#include "backend_process.h"

// Each test makes its own account through the backend's HTTP API, turns a sentence into speech
// with espeak-ng, posts the recording to ai-process and compares the JSON answer with what was
// spoken. The suite fixture starts one backend in g_backend, and the helpers and tests share it,
// so nothing here works before SetUpTestSuite has run. The confinement and kill tests also look at
// the worker processes through /proc, which ties the file to Linux.
extern char** environ;

using nlohmann::json;
using pennix::testing::BackendProcess;
using pennix::testing::kPublishableKey;

namespace {

// Set in SetUpTestSuite and cleared in TearDownTestSuite; the helpers dereference it unchecked, so
// call them only between the two.
std::unique_ptr<BackendProcess> g_backend;

// An empty token leaves the Authorization header out, which sign_in needs because it has no
// session yet.
httplib::Headers headers(const std::string& token) {
  httplib::Headers h = {{"apikey", kPublishableKey}};
  if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
  return h;
}

// Returns the raw value after the first "name=", without percent-decoding, or an empty string if
// the name is absent. For "token=abc&x=1" and "token", pos is 0 and end is 9, so the length is 9 -
// 0 - 5 - 1 = 3, giving "abc".
std::string param(const std::string& url, const std::string& name) {
  auto pos = url.find(name + "=");
  if (pos == std::string::npos) return {};
  auto end = url.find_first_of("&#", pos);
  return url.substr(pos + name.size() + 1,
                    end == std::string::npos ? std::string::npos : end - pos - name.size() - 1);
}

// Goes through the magic link flow: request a link, read it from the backend's own mail list with
// the owner's cookie, then exchange its token for the access token that is returned.
std::string sign_in(const std::string& email) {
  auto c = g_backend->client();
  auto r = c.Post("/auth/v1/otp", headers(""), json{{"email", email}}.dump(), "application/json");
  EXPECT_TRUE(r && r->status == 200);
  auto m = c.Get("/_mail/messages.json", {{"Cookie", g_backend->owner_cookie()}});
  std::string link;
  // With several messages to one address the last in the list wins. The tests each use addresses
  // of their own, so accounts don't mix.
  for (auto& msg : json::parse(m->body))
    if (msg["to"] == email) link = msg["link"];
  auto v = c.Post("/auth/v1/verify", headers(""),
                  json{{"token_hash", param(link, "token")}, {"type", "magiclink"}}.dump(),
                  "application/json");
  EXPECT_TRUE(v && v->status == 200);
  return json::parse(v->body)["access_token"];
}

// A status other than 200 records a failure but the body is still parsed; no answer at all gives
// an empty array, so the caller's size checks fail instead of a null dereference.
json rest_get(const std::string& token, const std::string& path) {
  auto r = g_backend->client().Get("/rest/v1/" + path, headers(token));
  EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
  return r ? json::parse(r->body) : json::array();
}

// Returns the bytes of a WAV file spoken by espeak-ng. An empty string means that the directory,
// the program or the file could not be had, so a caller can check for that before blaming the
// recogniser.
std::string speak(const std::string& text) {
  char dir[] = "/tmp/pennix-isolation-audio-XXXXXX";
  if (!mkdtemp(dir)) return {};
  std::string wav = std::string(dir) + "/s.wav";
  std::vector<std::string> args = {"espeak-ng", "-v", "en-us", "-w", wav, text};
  std::vector<char*> argv;
  // The pointers refer to the strings inside args, so args must stay unchanged and alive until the
  // spawn; the list has to end with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "espeak-ng", nullptr, nullptr, argv.data(), environ) != 0) return {};
  int status = 0;
  // Waiting first means the file is finished before it is read, and it leaves no zombie behind.
  waitpid(pid, &status, 0);
  std::ifstream in(wav, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::filesystem::remove_all(dir);
  return ss.str();
}

// A signed-in user with the starter data of a new account, a Cash wallet added, and the
// request fields the recorder panel builds from them.
struct Account {
  std::string token;
  json wallets, categories, currencies;
  // Empty by default and sent as dictionaryHints. Tests fill it to give a user a different
  // vocabulary or to name a fault for the worker to act out.
  std::vector<std::string> dictionary;

  httplib::MultipartFormDataItems form(const std::string& audio) const {
    // Starting from explicit arrays makes an empty list go out as "[]"; a default json value would
    // be sent as "null".
    json w = json::array(), c = json::array(), cur = json::array();
    for (const auto& x : wallets)
      w.push_back({{"name", x["name"]}, {"description", x["description"]}});
    for (const auto& x : categories)
      c.push_back(
          {{"id", x["id"]}, {"names", {{"en", x["name"]}}}, {"description", x["description"]}});
    for (const auto& x : currencies)
      cur.push_back({{"code", x["code"]},
                     {"symbol", x["symbol"]},
                     {"display_name", x["display_name"]},
                     {"spoken_forms", x["spoken_forms"]},
                     {"is_popular", x["is_popular"]}});
    return {
        {"audio", audio, "voice-expense.webm", "audio/webm;codecs=opus"},
        {"provider", "groq_whisper", "", ""},
        {"wallets", w.dump(), "", ""},
        {"categories", c.dump(), "", ""},
        {"currencies", cur.dump(), "", ""},
        {"dictionaryHints", json(dictionary).dump(), "", ""},
        {"correctionMappings", "[]", "", ""},
    };
  }
};

// Signs in, adds the Cash wallet and only then reads the lists, so that wallets already contains
// it. The three lists are read once; later changes on the backend don't reach the returned copy.
Account new_account(const std::string& email) {
  Account a;
  a.token = sign_in(email);
  auto add = g_backend->client().Post(
      "/rest/v1/wallets", headers(a.token),
      json{{"id", "cash"}, {"name", "Cash"}, {"sort_order", 2}}.dump(), "application/json");
  EXPECT_TRUE(add && add->status == 201) << (add ? add->body : "no answer");
  a.wallets = rest_get(a.token, "wallets?select=id,name,description&order=sort_order");
  a.categories = rest_get(a.token, "categories?select=id,name,description&order=sort_order");
  a.currencies = rest_get(a.token,
                          "currencies?select=code,symbol,display_name,spoken_forms,is_popular"
                          "&code=in.(EUR,MAD,USD)&order=code");
  return a;
}

// Status 0 with a null body means no HTTP answer came. A body that is not JSON is kept as a
// discarded value, so is_object() is false in both cases and nothing throws.
struct Answer {
  int status = 0;
  json body;
};

Answer post(const Account& a, const std::string& audio) {
  auto c = g_backend->client();
  // Must stay well above the 30 second limit set for the workers; otherwise a hanging worker would
  // show up as a client timeout, status 0, instead of the backend's 504.
  c.set_read_timeout(120, 0);
  auto r = c.Post("/functions/v1/ai-process", headers(a.token), a.form(audio));
  if (!r) return {};
  return {r->status, json::parse(r->body, nullptr, false)};
}

// The backend still answers its other interfaces.
void expect_backend_alive(const Account& a) {
  auto r = g_backend->client().Get("/rest/v1/categories?select=id", headers(a.token));
  // ASSERT in a helper leaves only this function; the calling test records the failure and goes
  // on.
  ASSERT_TRUE(r) << "the backend is gone";
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(json::parse(r->body).size(), 8u);
}

// pennix-speech-worker children of the backend.
std::set<pid_t> worker_pids() {
  std::set<pid_t> out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    // Names such as "self" turn into 0 and are skipped, leaving the process directories.
    pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The line looks like "1234 (name) S 1200 ...". The name may itself contain spaces or
    // parentheses, so it ends at the last ')'. A process that exited during the scan gives an
    // empty line and is skipped below.
    auto close = line.rfind(')');
    auto open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    std::string comm = line.substr(open + 1, close - open - 1);
    // Skips ") " so that the state letter and the parent's pid come next.
    std::istringstream rest(line.substr(close + 2));
    char state;
    int ppid = 0;
    rest >> state >> ppid;
    // The kernel cuts this name to 15 characters, so "pennix-speech-worker" reads
    // "pennix-speech-w"; comparing with the full name would never match.
    if (ppid == g_backend->pid() && comm.rfind("pennix-speech", 0) == 0) out.insert(pid);
  }
  closedir(d);
  return out;
}

// Sentences that crashed the backend with this vocabulary (words added to a loaded decoder).
const char* kTaxi = "i paid fifteen dollars for a taxi yesterday";
const char* kBill = "i paid the electricity bill sixty seven euros yesterday";

class SpeechIsolation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The time limit leaves room for a cold worker on a busy machine (model load, a decoder for
    // the account's words, decoding); the hanging worker is stopped when it runs out.
    g_backend = std::make_unique<BackendProcess>(
        std::vector<std::string>{},
        std::vector<std::string>{"PENNIX_SPEECH_TEST_FAULTS=1", "PENNIX_SPEECH_TIME_LIMIT_MS=30000",
                                 "PENNIX_SPEECH_WORKERS=2"});
  }
  // Stops the backend at the end of the suite instead of leaving it to static destruction.
  static void TearDownTestSuite() { g_backend.reset(); }
};

TEST_F(SpeechIsolation, StarterAccountRecordingAnswersTwiceInARow) {
  Account a = new_account("starter-twice@example.com");
  // Checks the starter data first, so that a change in it fails here and not as an odd transcript.
  // The three wallets are two starter ones plus Cash.
  ASSERT_EQ(a.categories.size(), 8u);
  ASSERT_EQ(a.wallets.size(), 3u);
  ASSERT_EQ(a.currencies.size(), 3u);
  const std::string audio = speak(kTaxi);
  ASSERT_FALSE(audio.empty());
  // The second round repeats the same words and audio against a backend that has already served
  // them.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Answer r = post(a, audio);
    ASSERT_EQ(r.status, 200) << r.body.dump();
    EXPECT_EQ(r.body["transcript"], kTaxi);
    ASSERT_EQ(r.body["expenses"].size(), 1u) << r.body.dump();
    EXPECT_EQ(r.body["expenses"][0]["amount"], 15);
    EXPECT_EQ(r.body["expenses"][0]["currency"], "USD");
    EXPECT_EQ(r.body["expenses"][0]["category"], "transport");
  }
  expect_backend_alive(a);
}

TEST_F(SpeechIsolation, TwoUsersRecordingAtOnceEachGetTheirOwnTranscript) {
  Account a = new_account("starter-a@example.com");
  Account b = new_account("starter-b@example.com");
  b.dictionary = {"Carrefour", "Marjane"};  // a different vocabulary from a's
  const std::string taxi = speak(kTaxi), bill = speak(kBill);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // launch::async forces a thread for each request; the default policy may wait until get() and
    // run them one after the other.
    auto fa = std::async(std::launch::async, [&] { return post(a, taxi); });
    auto fb = std::async(std::launch::async, [&] { return post(b, bill); });
    Answer ra = fa.get(), rb = fb.get();
    ASSERT_EQ(ra.status, 200) << ra.body.dump();
    ASSERT_EQ(rb.status, 200) << rb.body.dump();
    EXPECT_EQ(ra.body["transcript"], kTaxi);
    EXPECT_EQ(rb.body["transcript"], kBill);
    ASSERT_EQ(ra.body["expenses"].size(), 1u) << ra.body.dump();
    EXPECT_EQ(ra.body["expenses"][0]["amount"], 15);
    EXPECT_EQ(ra.body["expenses"][0]["currency"], "USD");
    ASSERT_EQ(rb.body["expenses"].size(), 1u) << rb.body.dump();
    // "sixty seven euros" must come back as one number, 67, and not as 60 and 7.
    EXPECT_EQ(rb.body["expenses"][0]["amount"], 67);
    EXPECT_EQ(rb.body["expenses"][0]["currency"], "EUR");
  }
  expect_backend_alive(a);
}

TEST_F(SpeechIsolation, AFailingRecogniserFailsOnlyItsRequest) {
  struct Case {
    const char* name;
    const char* hint;  // the test hook the worker honours in this suite
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"crash", "pennix-test-worker-crash", 502, "failed on this recording"},
      {"hang", "pennix-test-worker-hang", 504, "took too long"},
  };
  Account a = new_account("starter-faults@example.com");
  const std::string audio = speak(kTaxi);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, so the fault hint stays out of a, whose normal vocabulary is used for the next
    // request.
    Account faulty = a;
    faulty.dictionary = {c.hint};
    Answer bad = post(faulty, audio);
    EXPECT_EQ(bad.status, c.status);
    ASSERT_TRUE(bad.body.is_object()) << "not JSON";
    EXPECT_NE(bad.body.value("error", "").find(c.message), std::string::npos) << bad.body.dump();
    expect_backend_alive(a);
    Answer next = post(a, audio);
    ASSERT_EQ(next.status, 200) << next.body.dump();
    EXPECT_EQ(next.body["transcript"], kTaxi);
  }
}

// The backend's workers start with an environment of their own (none of the backend's
// secrets), resource limits, no descriptor of the backend but their socket and, when the
// backend is root, as nobody.
TEST_F(SpeechIsolation, WorkersRunConfined) {
  Account a = new_account("starter-confined@example.com");
  // A completed recording guarantees that a worker has started and set itself up before /proc is
  // read.
  ASSERT_EQ(post(a, speak(kTaxi)).status, 200);
  auto pids = worker_pids();
  ASSERT_FALSE(pids.empty());
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  for (pid_t pid : pids) {
    SCOPED_TRACE(pid);
    const std::string proc = "/proc/" + std::to_string(pid);
    std::set<std::string> names;
    std::stringstream env(read(proc + "/environ"));
    // Entries in environ end with a NUL byte; only the part before '=' is kept, so "LANG=C"
    // becomes "LANG".
    for (std::string e; std::getline(env, e, '\0');) names.insert(e.substr(0, e.find('=')));
    EXPECT_TRUE(names.count("PATH") && names.count("LANG")) << read(proc + "/environ");
    for (const auto& n : names)
      EXPECT_TRUE(n == "PATH" || n == "LANG" || n == "TMPDIR" || n == "PENNIX_SPEECH_TEST_FAULTS")
          << n;
    const std::string limits = read(proc + "/limits");
    // Each string is the limit's name, then its soft and hard values, with the kernel's exact
    // column spacing. 67108864 is 64 MiB and 1073741824 is 1 GiB.
    for (const char* line : {"Max cpu time              3600                 3605",
                             "Max file size             67108864             67108864",
                             "Max core file size        0                    0",
                             "Max open files            64                   64",
                             "Max address space         1073741824           1073741824"})
      EXPECT_NE(limits.find(line), std::string::npos) << line << "\n" << limits;
    // Standard input, output and error, and the socket moved off standard input: one socket.
    int sockets = 0;
    for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd")) {
      std::error_code ec;
      // The error code keeps a descriptor that vanishes meanwhile from throwing; its empty target
      // then fails the check below.
      const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
      if (target.rfind("socket:", 0) == 0) ++sockets;
      else
        EXPECT_TRUE(target == "/dev/null" || target.rfind("/usr/share/pocketsphinx/", 0) == 0)
            << fd.path() << " -> " << target;
    }
    EXPECT_EQ(sockets, 1);
    // Only a root backend can switch its workers to another user, so otherwise there is nothing to
    // check.
    if (geteuid() == 0) {
      struct stat st {};
      ASSERT_EQ(stat(proc.c_str(), &st), 0);
      EXPECT_NE(st.st_uid, 0u) << "the worker runs as root";
    }
  }
}

TEST_F(SpeechIsolation, AWorkerKilledWhileIdleIsReplacedBeforeTheNextRequest) {
  Account a = new_account("starter-killed@example.com");
  const std::string audio = speak(kTaxi);
  ASSERT_EQ(post(a, audio).status, 200);
  // Taken after the first answer, so these workers are idle when they are killed.
  auto before = worker_pids();
  ASSERT_FALSE(before.empty());
  for (pid_t pid : before) kill(pid, SIGKILL);
  Answer r = post(a, audio);
  // The very first request after the kill has to succeed; a single error before recovery would
  // fail the test.
  ASSERT_EQ(r.status, 200) << r.body.dump();
  EXPECT_EQ(r.body["transcript"], kTaxi);
  auto after = worker_pids();
  ASSERT_FALSE(after.empty());
  for (pid_t pid : after) EXPECT_EQ(before.count(pid), 0u) << "a killed worker was reused";
}

}  // namespace
