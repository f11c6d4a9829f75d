// Backups and restores of a real account's data: a backup taken over the socket of a running
// backend, restored into a fresh folder, gives the same rows in every table (Arabic text and
// long notes included) and the same REST answers; restores that would lose data are refused
// and leave the folder as it was; a backend's start takes a backup of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "backup/backup.h"
#include "backup_support.h"
#include "db/cluster.h"
#include "db/pg.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace pennix::testing;

namespace {

// Held by pointer so that the process starts in SetUpTestSuite, not at static initialisation, and
// stops in TearDownTestSuite.
std::unique_ptr<BackendProcess> g_source;
SignedIn g_amina;
std::string g_work;    // backups and restored folders of this suite
std::string g_backup;  // taken from the running source
// Keyed as "public.expenses", the form the manifest uses too; each list is sorted by the rows'
// text.
std::map<std::string, std::vector<std::string>> g_rows;  // the source's rows at that moment

// About 990 characters of mixed scripts (the column holds at most 1000), cut on a character.
std::string long_note(int seed) {
  // The seed picks the first piece, so neighbouring seeds give different notes, while the same
  // seed gives the same text again for a later comparison.
  const std::string pieces[] = {"ملاحظة طويلة عن المصاريف ", "long note about the week's ",
                                "dépenses du mois — ", "🧾 "};
  std::string note;
  std::size_t chars = 0;
  for (int i = 0; chars < 990; ++i) {
    // UTF-8 continuation bytes look like 10xxxxxx and do not start a character, so only the other
    // bytes are counted: the receipt emoji is four bytes but one character. The 991st start byte
    // ends the loop before it is stored, which leaves 990 whole characters.
    for (unsigned char c : pieces[(i + seed) % 4]) {
      if ((c & 0xC0) != 0x80 && ++chars > 990) break;
      note.push_back(static_cast<char>(c));
    }
  }
  return note;
}

// Returns void because ASSERT macros leave by a bare return; a refused insert is recorded as a
// failure and ends this call, not the caller.
void post(const SignedIn& user, const std::string& table, const json& body) {
  auto c = g_source->client();
  auto r = c.Post("/rest/v1/" + table, rest_headers(user.access), body.dump(), "application/json");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 201) << table << ": " << r->body;
}

std::string bin_dir() {
  return pennix::db::find_postgres_bin_dir();
}

// Setup order matters: accounts and rows first, then the backup, then g_rows. No request is sent
// between the last two, so the archive and g_rows describe the same data. Tests must not add rows
// to the source, as later ones still compare it with g_rows; changes are made in copies under
// g_work.
class BackupRestore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_work = temporary_folder("backup-work");
    // Folders restored in here are reached by the postgres account when the suite runs as root.
    ::chmod(g_work.c_str(), 0711);
    g_source = std::make_unique<BackendProcess>();
    g_amina = sign_in(*g_source, "amina@example.com");
    const SignedIn leo = sign_in(*g_source, "leo@example.com");
    auto c = g_source->client();
    auto cats = json::parse(
        c.Get("/rest/v1/categories?select=id&order=sort_order", rest_headers(g_amina.access))
            ->body);
    auto wallets = json::parse(
        c.Get("/rest/v1/wallets?select=id&order=sort_order", rest_headers(g_amina.access))->body);
    // Nothing here creates categories or wallets; they must come with the new account. An empty
    // list would make the modulo in the loop below divide by zero.
    ASSERT_FALSE(cats.empty());
    ASSERT_FALSE(wallets.empty());
    const json expenses[] = {
        {{"amount", 240.5},
         {"currency", "MAD"},
         {"item", "خضر وفواكه من السوق المركزي"},
         {"merchant", "مرجان"},
         {"note", long_note(0)},
         {"date", "2026-12-01"}},
        {{"amount", 12.99},
         {"currency", "EUR"},
         {"item", "Café et croissant"},
         {"merchant", "Boulangerie du coin"},
         {"note", long_note(1)},
         {"date", "2026-12-02"}},
        {{"amount", 1500},
         {"currency", "JPY"},
         {"item", "ラーメン"},
         {"note", nullptr},
         {"date", "2026-12-03"}},
        {{"amount", 0.01},
         {"currency", "USD"},
         {"item", std::string(200, 'x')},
         {"note", long_note(2)},
         {"date", "2024-02-29"}},
    };
    int i = 0;
    // Each expense takes the next category and wallet in turn: with three wallets, the four get
    // numbers 0, 1, 2 and 0.
    for (auto e : expenses) {
      e["user_id"] = g_amina.id;
      e["category_id"] = cats[i % cats.size()]["id"];
      e["wallet_id"] = wallets[i % wallets.size()]["id"];
      post(g_amina, "expenses", e);
      ++i;
    }
    post(leo, "expenses",
         {{"user_id", leo.id},
          {"amount", 9},
          {"currency", "USD"},
          {"item", "Bus"},
          {"date", "2026-12-05"}});
    post(g_amina, "debts",
         {{"id", "7d0c2b0e-52a4-4c1f-9f57-5d1d0c9a0a01"},
          {"user_id", g_amina.id},
          {"amount", 300},
          {"currency", "MAD"},
          {"description", "سلف لشراء الكتب"},
          {"person", "يوسف"},
          {"direction", "owed_to_me"},
          {"due_date", "2027-01-15"}});
    post(g_amina, "recurring_expenses",
         {{"id", "1b6f3a52-0c1e-4f57-8a0e-6c2e9e1d7b02"},
          {"user_id", g_amina.id},
          {"amount", 99.9},
          {"currency", "MAD"},
          {"item", "اشتراك الإنترنت"},
          {"frequency", "monthly"},
          {"day_of_month", 31},
          {"next_due_date", "2027-01-31"},
          {"is_active", true},
          {"note", long_note(3)}});
    auto s = c.Patch("/rest/v1/settings?user_id=eq." + g_amina.id, rest_headers(g_amina.access),
                     json{{"enabled_currencies", {"MAD", "EUR", "USD"}},
                          {"dictionary_words", {"دراهم", "Marjane"}}}
                         .dump(),
                     "application/json");
    ASSERT_TRUE(s && s->status / 100 == 2) << (s ? s->body : "no answer");

    // While the backend keeps serving.
    g_backup = g_work + "/on-demand.dump";
    auto [rc, err] = run_backend_to_exit({"--data", g_source->data_dir(), "--backup", g_backup});
    ASSERT_EQ(rc, 0) << err;
    g_rows = all_rows(folder_conninfo(g_source->data_dir()));
  }
  static void TearDownTestSuite() {
    g_source.reset();
    std::error_code ec;
    fs::remove_all(g_work, ec);
  }
};

TEST_F(BackupRestore, ArchiveAndManifestAreOwnerOnlyAndCountTheRows) {
  // The manifest lies beside the archive, under its name plus .counts.json. The mask 0777 drops
  // the file-type bits: a regular file's 0100600 becomes 0600.
  for (const std::string& path : {g_backup, g_backup + ".counts.json"}) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
  }
  const auto manifest = pennix::backup::read_manifest(g_backup);
  ASSERT_TRUE(manifest);
  // at() throws for a table the manifest lacks, so a missing table fails the test just as a wrong
  // count does.
  for (const auto& [table, rows] : g_rows)
    EXPECT_EQ(manifest->at(table), static_cast<long long>(rows.size())) << table;
  for (const auto& e : fs::directory_iterator(g_work))
    EXPECT_EQ(e.path().filename().string().find(".partial"), std::string::npos);
}

TEST_F(BackupRestore, FreshFolderGetsTheSameRowsInEveryTable) {
  // The tables a person's years of data live in, each with rows in this fixture.
  const std::vector<std::string> must_have = {"auth.users",
                                              "public.expenses",
                                              "public.debts",
                                              "public.recurring_expenses",
                                              "public.categories",
                                              "public.wallets",
                                              "public.settings",
                                              "public.currencies",
                                              "public.exchange_rates",
                                              "pennix_meta.schema_migrations"};
  // Two empty tables compare as equal, so each of these needs at least one row for the comparison
  // below to prove anything.
  for (const auto& t : must_have) {
    ASSERT_TRUE(g_rows.count(t)) << t;
    EXPECT_FALSE(g_rows.at(t).empty()) << t;
  }
  const std::string fresh = g_work + "/fresh";
  // The folder does not exist yet, so no --force is needed. This process must end before a backend
  // starts on the same folder.
  auto [rc, err] = run_backend_to_exit({"--data", fresh, "--restore", g_backup});
  ASSERT_EQ(rc, 0) << err;

  BackendProcess restored({}, {}, fresh);
  // Read only after a backend has started on the folder, so a change made by that start would show
  // up here too.
  const auto after = all_rows(folder_conninfo(fresh));
  // Equal sizes, together with the lookup of every source table below, rule out extra tables in
  // the restored database.
  EXPECT_EQ(after.size(), g_rows.size());
  for (const auto& [table, rows] : g_rows) {
    ASSERT_TRUE(after.count(table)) << table;
    EXPECT_EQ(after.at(table), rows) << table;
  }
  // The same answers over REST, with the same account's token.
  const std::string query = "/rest/v1/expenses?select=*&order=date.asc";
  // The token came from the source, and the restored backend must accept it with no new sign-in.
  // The dates of the four expenses differ, so ordering by date gives one fixed sequence and the
  // arrays can be compared whole.
  auto before_res = g_source->client().Get(query, rest_headers(g_amina.access));
  auto after_res = restored.client().Get(query, rest_headers(g_amina.access));
  ASSERT_TRUE(before_res && after_res);
  ASSERT_EQ(after_res->status, 200) << after_res->body;
  EXPECT_EQ(json::parse(after_res->body), json::parse(before_res->body));
  EXPECT_NE(after_res->body.find("خضر وفواكه من السوق المركزي"), std::string::npos);
  EXPECT_NE(after_res->body.find(long_note(1)), std::string::npos);
}

// Starts the folder's cluster in this process and runs `fn` on a connection to it.
template <typename Fn>
void with_cluster(const std::string& folder, Fn&& fn) {
  // No backend may be running on the folder, since this starts a PostgreSQL server of its own on
  // the same data.
  pennix::db::Cluster cluster(folder, bin_dir());
  cluster.start();
  {
    // The inner block closes the connection before stop() is called.
    pennix::db::Connection conn(cluster.conninfo());
    fn(conn);
  }
  cluster.stop();
}

long long expense_count(pennix::db::Connection& conn) {
  return std::stoll(pennix::db::value(conn.exec("select count(*) from public.expenses"), 0, 0));
}

// Follows the expense count in one folder. If the backup holds 5, the extra row makes 6, the
// refused restores must leave 6, --force brings 5, and restoring the copy saved by that run brings
// 6 again.
TEST_F(BackupRestore, RefusalsLeaveTheFolderAsItWas) {
  const long long backed_up = static_cast<long long>(g_rows.at("public.expenses").size());
  // A stopped folder holding the backup's data and one expense more.
  const std::string live = g_work + "/live";
  {
    auto [rc, err] = run_backend_to_exit({"--data", live, "--restore", g_backup});
    ASSERT_EQ(rc, 0) << err;
  }
  with_cluster(live, [&](pennix::db::Connection& conn) {
    conn.exec(
        "insert into public.expenses (user_id, amount, currency, item, date) "
        "values ($1, 5, 'MAD', 'أتاي بالنعناع', '2026-12-18')",
        {g_amina.id});
  });

  const std::string not_archive = g_work + "/notes.dump";
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // backend reads it.
  std::ofstream(not_archive) << "not a backup";
  // The backup with one table's count changed in its manifest.
  const std::string tampered = g_work + "/tampered.dump";
  // Only the archive is copied; its manifest is written below with a count one too high, which the
  // restored rows cannot match.
  fs::copy_file(g_backup, tampered);
  {
    auto m = json::parse(read_text(g_backup + ".counts.json"));
    m["tables"]["public.expenses"] = backed_up + 1;
    std::ofstream(tampered + ".counts.json") << m.dump();
  }

  struct Refusal {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string says;
  };
  // The last three pass --force to get beyond the refusal of a live folder, so each meets the
  // check it is named for. All but the first aim at the same folder, whose count is checked once
  // after the loop.
  const std::vector<Refusal> refusals = {
      {"a backend runs on the folder",
       {"--data", g_source->data_dir(), "--restore", g_backup},
       3,
       "is running on"},
      {"a live folder without --force",
       {"--data", live, "--restore", g_backup},
       5,
       "refusing to restore"},
      {"not a backup", {"--data", live, "--restore", not_archive, "--force"}, 1, "is not a backup"},
      {"no such file",
       {"--data", live, "--restore", g_work + "/missing.dump", "--force"},
       1,
       "is not a backup"},
      {"counts differ from the manifest",
       {"--data", live, "--restore", tampered, "--force"},
       1,
       "nothing was replaced"},
  };
  for (const auto& r : refusals) {
    auto [rc, err] = run_backend_to_exit(r.args);
    EXPECT_EQ(rc, r.exit_code) << r.name << ": " << err;
    EXPECT_NE(err.find(r.says), std::string::npos) << r.name << ": " << err;
  }
  // The source kept serving and the live folder kept its extra expense.
  EXPECT_EQ(
      g_source->client().Get("/rest/v1/expenses?select=id", rest_headers(g_amina.access))->status,
      200);
  with_cluster(
      live, [&](pennix::db::Connection& conn) { EXPECT_EQ(expense_count(conn), backed_up + 1); });

  // With --force the data is replaced, after being saved beside the other backups.
  auto [rc, err] = run_backend_to_exit({"--data", live, "--restore", g_backup, "--force"});
  ASSERT_EQ(rc, 0) << err;
  with_cluster(live,
               [&](pennix::db::Connection& conn) { EXPECT_EQ(expense_count(conn), backed_up); });
  std::string saved;
  // The extension test skips the manifest, since a name ending in .dump.counts.json has the
  // extension .json.
  for (const auto& e : fs::directory_iterator(live + "/backups"))
    if (e.path().filename().string().rfind("pennix-before-restore-", 0) == 0 &&
        e.path().extension() == ".dump")
      saved = e.path().string();
  ASSERT_FALSE(saved.empty());
  // Restoring that saved copy brings the replaced expense back; a backup of the stopped
  // folder (its cluster started for it) counts it.
  std::tie(rc, err) = run_backend_to_exit({"--data", live, "--restore", saved, "--force"});
  ASSERT_EQ(rc, 0) << err;
  const std::string check = g_work + "/check.dump";
  std::tie(rc, err) = run_backend_to_exit({"--data", live, "--backup", check});
  ASSERT_EQ(rc, 0) << err;
  const auto counts = pennix::backup::read_manifest(check);
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->at("public.expenses"), backed_up + 1);
}

TEST_F(BackupRestore, BackendStartTakesABackup) {
  g_source->restart();
  const std::string folder = g_source->data_dir() + "/backups";
  std::string found;
  // The backup may still be in the making when restart() returns, so this polls for up to 600
  // times 100 ms, about a minute. Until the folder exists, the error_code overload gives an empty
  // range instead of throwing.
  for (int i = 0; i < 600 && found.empty(); ++i) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("pennix-", 0) == 0 && e.path().extension() == ".dump") found = e.path();
    }
    if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(found.empty()) << "no backup in " << folder;
  // Read as soon as the archive is seen, so the manifest must be in place by the time the archive
  // has its final name.
  const auto manifest = pennix::backup::read_manifest(found);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->at("public.expenses"),
            static_cast<long long>(g_rows.at("public.expenses").size()));
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
