// The update service's parts: versions, manifests, endpoints, signatures made by the minisign
// tool itself, archives, installer command lines, the atomic replacement, and the whole check and
// download against a local HTTP server.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>
#include <sys/stat.h>
#include <zip.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "services/update.h"
#include "services/update/manifest.h"
#include "services/update/minisign.h"
#include "services/update/package.h"
#include "services/update/semver.h"
#include "services/update/updater.h"
#include "window_thread.h"

namespace pennix::update {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparing the result with expected
// content also catches a missing file.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole content. An existing file keeps its permission bits, since it is truncated
// and not recreated.
void write_file(const fs::path& p, std::string_view data) {
  std::ofstream out(p, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string base64(std::string_view raw) {
  // The encoded length counts the terminating NUL: 3 raw bytes need 4 characters and give 5 here.
  std::string out(sodium_base64_encoded_len(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                    raw.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

Bytes bytes_of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// A private folder per instance, removed with all its content on destruction, also when a failed
// ASSERT leaves the test early.
struct TempDir {
  fs::path path;
  TempDir() {
    // An array and not a pointer to the literal, because mkdtemp writes the final name into it.
    char tmpl[] = "/tmp/pennix-update-test-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

// ---- manifests (the tables shared with Windows are in update_tables_test.cpp) ----------

TEST(Manifest, PlatformChoice) {
  // The last member lists the manifest keys in order of preference, the installer-specific one
  // first.
  const Target windows{
      "0.1.2", "windows", "x86_64", "nsis", {"windows-x86_64-nsis", "windows-x86_64"}};
  const auto both = parse_manifest(R"({"version":"1.0.0","platforms":{
      "windows-x86_64":{"url":"https://x.test/plain","signature":"a"},
      "windows-x86_64-nsis":{"url":"https://x.test/nsis","signature":"b"}}})");
  ASSERT_TRUE(both);
  // The manifest lists the plain entry first, so the choice follows the target's order and not the
  // manifest's.
  EXPECT_EQ(choose_download(*both, windows)->url, "https://x.test/nsis");
  // An entry without its signature does not count.
  const auto half = parse_manifest(R"({"version":"1.0.0","platforms":{
      "windows-x86_64-nsis":{"url":"https://x.test/nsis"},
      "windows-x86_64":{"url":"https://x.test/plain","signature":"a"}}})");
  EXPECT_EQ(choose_download(*half, windows)->url, "https://x.test/plain");
  const auto other = parse_manifest(R"({"version":"1.0.0","platforms":{
      "darwin-aarch64":{"url":"https://x.test/mac","signature":"a"}}})");
  // The manifest itself parses; it is choosing from it that fails when no key of the target is
  // present.
  EXPECT_FALSE(choose_download(*other, windows));
  EXPECT_FALSE(choose_download(*other, this_build("0.1.2")));
  const auto top =
      parse_manifest(R"({"version":"1.0.0","url":"https://x.test/all","signature":"s"})");
  // Without `platforms`, the top-level url and signature serve whichever target asks.
  EXPECT_EQ(choose_download(*top, windows)->url, "https://x.test/all");
  const auto linux_entry = parse_manifest(R"({"version":"1.0.0","platforms":{
      "linux-x86_64":{"url":"https://x.test/linux","signature":"a"}}})");
  EXPECT_EQ(choose_download(*linux_entry, this_build("0.1.2"))->url, "https://x.test/linux");
}

// ---- signatures made by minisign ---------------------------------------------------------------

struct Keys {
  // Holds the key pair and the scratch files of sign(), so signing works only as long as this
  // object lives.
  TempDir dir;
  std::string public_key;  // base64 of the public-key file, as the build compiles it in
  // Runs the real tool, so the verifier is held against minisign's own output and not against a
  // copy of its format. -W makes a key without a password; otherwise the tool would stop to ask
  // for one. A failing command throws, which ends the test with the reason.
  explicit Keys(const char* name = "key") {
    const std::string cmd = "minisign -G -W -p " +
                            (dir.path / (std::string(name) + ".pub")).string() + " -s " +
                            (dir.path / (std::string(name) + ".key")).string() + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("minisign -G failed");
    public_key = base64(read_file(dir.path / (std::string(name) + ".pub")));
  }
  // The signature file of `data`, base64-encoded as a manifest carries it, with the trusted
  // comment scripts/release signs (`-t "pennix <version>"`; empty: minisign's own default).
  std::string sign(std::string_view data, bool legacy = false,
                   const std::string& trusted_comment = "pennix 0.1.3") const {
    // Each call writes over the same `file` and `file.minisig`; the returned string is the copy
    // that lasts.
    write_file(dir.path / "file", data);
    // The trusted comment goes to the shell in single quotes to keep its spaces in one argument,
    // so it must not contain a single quote itself. -l selects the legacy signature over the data,
    // where the default signs a hash of it.
    const std::string cmd =
        "minisign -S " + std::string(legacy ? "-l " : "") + "-s " +
        (dir.path / "key.key").string() + " -m " + (dir.path / "file").string() + " -x " +
        (dir.path / "file.minisig").string() +
        (trusted_comment.empty() ? "" : " -t '" + trusted_comment + "'") + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("minisign -S failed");
    return base64(read_file(dir.path / "file.minisig"));
  }
};

TEST(Minisign, VerifiesWhatTheToolSigned) {
  const Keys keys;
  // A second pair that signs nothing: its public key is there to be the wrong one.
  const Keys other("other");
  const std::string data = "the installer\x00\x01 bytes";
  const auto d = bytes_of(data);
  // Both signature formats have to pass and fail alike, so every check below runs once for each.
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "pre-hashed");
    const std::string sig = keys.sign(data, legacy);
    const auto verified = verify_minisign(d, sig, keys.public_key);
    ASSERT_TRUE(verified) << verified.error();
    EXPECT_EQ(*verified, "pennix 0.1.3");  // the trusted comment, once its signature holds
    // The key line alone (what `minisign -P` takes) is accepted too.
    const std::string file = *base64_decode(keys.public_key);
    // The public-key file is a comment line and then the key: 2 bytes of algorithm, 8 of key id
    // and 32 of key make 42 bytes, which is 56 base64 characters.
    const std::string line = file.substr(file.find('\n') + 1, 56);
    EXPECT_TRUE(verify_minisign(d, sig, line));

    auto tampered = d;
    // One flipped bit with the length unchanged, so only the signature can tell.
    tampered[3] ^= 1;
    EXPECT_FALSE(verify_minisign(tampered, sig, keys.public_key));
    // A signature by a different key gets an error of its own, so a wrong key can be told from
    // damaged data.
    const auto wrong_key = verify_minisign(d, sig, other.public_key);
    ASSERT_FALSE(wrong_key);
    EXPECT_NE(wrong_key.error().find("another key"), std::string::npos);
  }
}

TEST(Minisign, RefusesMalformedInput) {
  const Keys keys;
  const auto d = bytes_of("data");
  const std::string sig = keys.sign("data");
  std::string file = *base64_decode(sig);
  // A changed trusted comment breaks the global signature.
  const size_t at = file.find("\ntrusted comment: ") + 18;
  // The newline in the searched text keeps find() off the `untrusted comment: ` line, and 18 is
  // the length of that text with its newline, so `at` is the first character of the comment
  // proper.
  std::string forged = file;
  forged.insert(at, "x");
  // The rows fail at successive stages: decoding the base64, recognising the signature's layout,
  // and checking the signature that covers the trusted comment.
  const std::pair<std::string, std::string> cases[] = {
      {"not base64 at all!", "not valid base64"},
      {base64("just text"), "not a minisign signature"},
      {base64(forged), "trusted comment"},
      {"", "not a minisign signature"},
  };
  for (const auto& [signature, error] : cases) {
    const auto r = verify_minisign(d, signature, keys.public_key);
    ASSERT_FALSE(r) << signature;
    EXPECT_NE(r.error().find(error), std::string::npos) << r.error();
  }
  // From here the signature is good and the public key is what cannot be read; that is refused
  // too, with no key taken as a reason to skip the check.
  EXPECT_FALSE(verify_minisign(d, sig, ""));
  EXPECT_FALSE(verify_minisign(d, sig, "%%%"));
  EXPECT_FALSE(verify_minisign(d, sig, base64("untrusted comment: x\nnot a key\n")));
}

// ---- archives and installers
// ----------------------------------------------------------------------

Bytes make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  TempDir dir;
  const std::string path = (dir.path / "a.zip").string();
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  std::vector<std::string> keep;
  // libzip is given pointers with no ownership (the final 0 below) and reads through them only in
  // zip_close. The strings must therefore stay put until then: without the reserve, a growing
  // vector would move them, and the characters of a short string move with it.
  keep.reserve(entries.size());
  for (const auto& [name, data] : entries) {
    keep.push_back(data);
    zip_source_t* s = zip_source_buffer(z, keep.back().data(), keep.back().size(), 0);
    zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
  }
  // The archive is written here, so the file can be read back only after this call, and before
  // `dir` removes it.
  zip_close(z);
  return bytes_of(read_file(path));
}

TEST(Package, ZipTakesTheFirstInstallerAndRefusesUnsafeNames) {
  const auto good = make_zip(
      {{"README.txt", "hi"}, {"bin/Pennix_0.2.0_x64-setup.exe", "MZexe"}, {"Pennix.msi", "msi"}});
  const auto found = find_in_zip(good, {".exe", ".msi"});
  ASSERT_TRUE(found) << found.error();
  // The result is the file name without its folder. README.txt is passed over, and the .exe is
  // taken because it comes before the .msi in the archive.
  EXPECT_EQ(found->name, "Pennix_0.2.0_x64-setup.exe");
  EXPECT_EQ(std::string(found->data.begin(), found->data.end()), "MZexe");
  // None of the three names ends in lower-case `pennix`, so nothing matches.
  EXPECT_EQ(find_in_zip(good, {"pennix"}).error(), "the update archive holds no installer");
  EXPECT_EQ(find_in_zip(make_zip({{"pennix-0.2/pennix",
                                   "\x7F"
                                   "ELF"}}),
                        {"pennix"})
                ->name,
            "pennix");
  // Parent steps, absolute paths, backslashes and drive prefixes. The archive also holds a proper
  // setup.exe that matches, so one unsafe name must condemn the whole archive and not merely be
  // skipped.
  for (const char* unsafe :
       {"../pennix", "a/../../pennix", "/etc/pennix", "..\\pennix", "C:pennix"}) {
    const auto r = find_in_zip(make_zip({{unsafe, "x"}, {"setup.exe", "MZ"}}), {".exe"});
    ASSERT_FALSE(r) << unsafe;
    EXPECT_NE(r.error().find("unsafe"), std::string::npos) << unsafe;
  }
  // It begins like a zip but has no directory to read, so it ends in an error.
  EXPECT_FALSE(find_in_zip(bytes_of("PK\x03\x04 truncated"), {".exe"}));
  // The last argument bounds the unpacked size: 2048 bytes against a limit of 1024. The data is
  // one repeated letter, so the compressed size would give no warning.
  EXPECT_FALSE(find_in_zip(make_zip({{"big.exe", std::string(2048, 'x')}}), {".exe"}, 1024));
}

TEST(Package, ReplacesAtomicallyAndKeepsTheMode) {
  TempDir dir;
  // The file gets mode 0750 below, one that a newly created file would not have by chance, so the
  // check shows that the mode was carried over.
  const fs::path target = dir.path / "pennix";
  write_file(target, "old");
  ::chmod(target.c_str(), 0750);
  ASSERT_TRUE(replace_file_atomically(target.string(), bytes_of("new program")));
  EXPECT_EQ(read_file(target), "new program");
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  // One entry in the folder: the replacement left no temporary file beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
  // Nothing to replace: an error, and no file left behind.
  EXPECT_FALSE(replace_file_atomically((dir.path / "missing").string(), bytes_of("x")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

// A download may be the ELF program itself or a zip holding `pennix`. What comes out of the zip is
// checked for the ELF header again, so a script under the right name is refused.
TEST(Package, LinuxProgram) {
  const std::string elf =
      "\x7F"
      "ELF program";
  EXPECT_EQ(Updater::linux_program(bytes_of(elf)).value(), bytes_of(elf));
  EXPECT_EQ(Updater::linux_program(make_zip({{"pennix", elf}})).value(), bytes_of(elf));
  EXPECT_FALSE(Updater::linux_program(make_zip({{"pennix", "#!/bin/sh\nrm -rf ~"}})));
  EXPECT_FALSE(Updater::linux_program(bytes_of("MZ windows")));
}

// ---- check and download against a local server
// ----------------------------------------------------

struct Server {
  httplib::Server http;
  int port = 0;
  std::thread thread;
  Server() {
    // The system picks a free port, so tests running side by side do not collide. Binding before
    // the thread starts means `port` is known to url() from the start.
    port = http.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Server() {
    // stop() makes the listening call return, and only then can join() finish; destroying the
    // thread unjoined would end the process.
    http.stop();
    thread.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
};

// Pasted together without JSON escaping, so the arguments must hold no quotes, backslashes or
// control characters; versions, URLs and base64 do not. Without `size` the member is left out
// altogether.
std::string manifest(const std::string& version, const std::string& url, const std::string& sig,
                     std::optional<std::uint64_t> size = std::nullopt) {
  return R"({"version":")" + version +
         R"(","notes":"- fixes","platforms":{"linux-x86_64":{"url":")" + url +
         R"(","signature":")" + sig + '"' +
         (size ? R"(,"size":)" + std::to_string(*size) : std::string()) + "}}}";
}

TEST(Updater, CheckAcrossEndpoints) {
  Server s;
  std::string seen_accept, seen_agent;
  s.http.Get("/none", [](const httplib::Request&, httplib::Response& r) { r.status = 204; });
  s.http.Get("/broken", [](const httplib::Request&, httplib::Response& r) { r.status = 500; });
  s.http.Get("/garbage", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("<html>", "text/html");
  });
  s.http.Get("/same", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(manifest("0.1.2", "https://x.test/p", "s"), "application/json");
  });
  // A pre-release of the running version: 0.1.2-rc.1 sorts below 0.1.2, so it is no update.
  s.http.Get("/older", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(manifest("0.1.2-rc.1", "https://x.test/p", "s"), "application/json");
  });
  // The route is the template already filled in, so it answers only if target and version were put
  // in their places.
  s.http.Get("/newer/linux/0.1.2", [&](const httplib::Request& q, httplib::Response& r) {
    seen_accept = q.get_header_value("Accept");
    seen_agent = q.get_header_value("User-Agent");
    r.set_content(manifest("0.1.3", "https://x.test/p", "s"), "application/json");
  });
  s.http.Get("/foreign", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(
        R"({"version":"0.2.0","platforms":{"darwin-aarch64":{"url":"https://x.test/m","signature":"s"}}})",
        "application/json");
  });
  CurlHttp http;
  // A new Updater for each call, so no check sees what an earlier one found. The manifests carry
  // the dummy signature `s` and are still offered: verifying is left to the download.
  auto check = [&](std::vector<std::string> endpoints) {
    Updater u({std::move(endpoints), "", "passive"}, this_build("0.1.2"), http);
    return u.check();
  };
  // The test counts on nothing listening on port 1, so the connection fails.
  const std::string dead = "http://127.0.0.1:1/latest.json";

  // A status of 500 moves the check on to the next endpoint, where the newer release waits.
  auto found = check({s.url("/broken"), s.url("/newer/{{target}}/{{current_version}}")});
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "0.1.3");
  EXPECT_EQ((*found)->notes, "- fixes");
  EXPECT_EQ(seen_accept, "application/json");
  EXPECT_EQ(seen_agent, "pennix-updater/0.1.2");

  // The second endpoint does have a newer release, so an empty result proves that it was not
  // asked.
  for (const char* nothing : {"/none", "/same", "/older"}) {
    const auto r = check({s.url(nothing), s.url("/newer/linux/0.1.2")});
    ASSERT_TRUE(r) << nothing;
    EXPECT_FALSE(r->has_value()) << nothing;  // 204 and not-newer stop the check
  }
  EXPECT_EQ(check({}).error(), kNoEndpoints);
  // The last failure decides the error. Here the 500 comes last and gives the general message; in
  // the next check the unreadable manifest comes last and its parse error is returned.
  EXPECT_EQ(check({s.url("/garbage"), s.url("/broken")}).error(), kNoValidRelease);
  EXPECT_NE(check({s.url("/broken"), s.url("/garbage")}).error().find("not an object"),
            std::string::npos);
  EXPECT_NE(check({dead}).error(), kNoValidRelease);  // the transport error itself
  // The version is newer, but it has no entry for this target: an error, not `no update`.
  EXPECT_NE(check({s.url("/foreign")}).error().find("no download for this platform"),
            std::string::npos);
}

TEST(Updater, DownloadReportsProgressAndVerifiesBeforeAnythingElse) {
  const Keys keys;
  // 200004 bytes, so the chunked route needs four pieces: three of 65536 and one of 3396. That
  // makes the sum of the progress events worth checking.
  const std::string program =
      "\x7F"
      "ELF" +
      std::string(200000, 'p');
  const std::string good_sig = keys.sign(program);
  // A valid signature by the right key, but over other data.
  const std::string other_sig = keys.sign("something else");
  Server s;
  s.http.Get("/sized", [&](const httplib::Request&, httplib::Response& r) {
    r.set_content(program, "application/octet-stream");
  });
  s.http.Get("/unsized", [&](const httplib::Request&, httplib::Response& r) {
    r.set_chunked_content_provider(
        "application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
          // The provider is called again with a growing offset until it says done(), which ends
          // the chunked answer.
          if (offset >= program.size()) {
            sink.done();
            return true;
          }
          const size_t n = std::min<size_t>(65536, program.size() - offset);
          sink.write(program.data() + offset, n);
          return true;
        });
  });
  s.http.Get("/liar", [&](const httplib::Request&, httplib::Response& r) {
    // Announces less than it sends.
    r.set_content_provider(100, "application/octet-stream",
                           [&](size_t, size_t, httplib::DataSink& sink) {
                             sink.write(program.data(), program.size());
                             return true;
                           });
  });
  s.http.Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
  CurlHttp http;
  // No endpoints are needed, since download() is handed its URL directly.
  Updater u({{}, keys.public_key, "passive"}, this_build("0.1.2"), http);

  for (const char* path : {"/sized", "/unsized"}) {
    SCOPED_TRACE(path);
    std::vector<ProgressEvent> events;
    auto bytes = u.download({s.url(path), good_sig, "0.1.3", std::nullopt},
                            [&](const ProgressEvent& e) { events.push_back(e); });
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, bytes_of(program));
    // Started, at least one progress event and finished.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, ProgressEvent::Kind::kStarted);
    EXPECT_EQ(events.back().kind, ProgressEvent::Kind::kFinished);
    std::uint64_t total = 0;
    // Skips the first and the last event; the chunks between them must add up to the whole
    // program, with none lost or reported twice.
    for (size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, ProgressEvent::Kind::kProgress);
      total += events[i].chunk_length;
    }
    EXPECT_EQ(total, program.size());
    // The start event carries a length only if the server sent one; for a chunked answer it is
    // empty, not 0.
    if (std::string(path) == "/sized")
      EXPECT_EQ(events.front().content_length, program.size());
    else
      EXPECT_FALSE(events.front().content_length);
  }

  std::vector<ProgressEvent> events;
  auto forged = u.download({s.url("/sized"), other_sig, "0.1.3", std::nullopt},
                           [&](const ProgressEvent& e) { events.push_back(e); });
  ASSERT_FALSE(forged);
  EXPECT_EQ(events.back().kind, ProgressEvent::Kind::kFinished);  // finished, then refused
  EXPECT_NE(forged.error().find("does not match"), std::string::npos);

  // The message ends in the status code, so the caller can tell a refused request from a broken
  // transfer.
  EXPECT_EQ(
      u.download({s.url("/missing"), good_sig, "0.1.3", std::nullopt}, [](const ProgressEvent&) {})
          .error(),
      std::string(kDownloadStatus) + "404");
  // The server announces 100 bytes and sends the whole program; this must not pass as a complete
  // download.
  EXPECT_FALSE(
      u.download({s.url("/liar"), good_sig, "0.1.3", std::nullopt}, [](const ProgressEvent&) {}));
  EXPECT_FALSE(
      u.download({s.url("/sized"), "%%%", "0.1.3", std::nullopt}, [](const ProgressEvent&) {}));

  // The last argument replaces the default size cap. /unsized announces no length, so the 1000
  // bytes are enforced while the data arrives.
  Updater small({{}, keys.public_key, "passive"}, this_build("0.1.2"), http, 1000);
  const auto too_big = small.download({s.url("/unsized"), good_sig, "0.1.3", std::nullopt},
                                      [](const ProgressEvent&) {});
  ASSERT_FALSE(too_big);
  EXPECT_NE(too_big.error().find("larger"), std::string::npos);
}

// ---- the signed version and the size cap, through the update service as the program runs it ----

using testing::WindowThread;

// A program installed in a folder of its own, and a release server: `latest.json` as set, the
// new program with its Content-Length (/program) or chunked without one (/program-unsized), and
// an endless answer announcing more than any release can be (/huge), counting what it sent.
struct Release {
  const std::string program =
      "\x7F"
      "ELF new program" +
      std::string(200000, 'p');
  TempDir dir;
  // Declared after `dir`, whose path it uses when it is initialised. It is the folder's only file,
  // and untouched() relies on that.
  fs::path installed = dir.path / "pennix";
  // Guards `latest`, which the test thread sets and the server's thread reads.
  std::mutex mutex;
  std::string latest;
  std::atomic<std::uint64_t> huge_sent{0};
  Server server;  // last: stopped first, before what its handlers use

  Release() {
    write_file(installed, "old program");
    ::chmod(installed.c_str(), 0755);
    server.http.Get("/latest.json", [this](const httplib::Request&, httplib::Response& r) {
      std::lock_guard lock(mutex);
      r.set_content(latest, "application/json");
    });
    server.http.Get("/program", [this](const httplib::Request&, httplib::Response& r) {
      r.set_content(program, "application/octet-stream");
    });
    server.http.Get("/program-unsized", [this](const httplib::Request&, httplib::Response& r) {
      r.set_chunked_content_provider(
          "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
            if (offset >= program.size()) {
              sink.done();
              return true;
            }
            // Handing back the result of write() ends the answer once the client has hung up.
            return sink.write(program.data() + offset,
                              std::min<size_t>(16384, program.size() - offset));
          });
    });
    server.http.Get("/huge", [this](const httplib::Request&, httplib::Response& r) {
      // One byte over the cap, so the announced length alone is reason enough to refuse.
      r.set_content_provider(kMaxDownloadSize + 1, "application/octet-stream",
                             [this](size_t, size_t length, httplib::DataSink& sink) {
                               static const std::string block(65536, 'h');
                               const size_t n = std::min(length, block.size());
                               // Counted only after a successful write; a failed one means the
                               // client has gone, and returning false ends the answer.
                               if (!sink.write(block.data(), n)) return false;
                               huge_sent += n;
                               return true;
                             });
    });
  }

  // Takes effect with the next check, so one server can serve a whole table of cases.
  void publish(const std::string& manifest_json) {
    std::lock_guard lock(mutex);
    latest = manifest_json;
  }

  struct Outcome {
    // An empty optional means that the step was not run; otherwise it holds the service's answer
    // or error. After a check that offers nothing, `download` and `install` must not be
    // dereferenced.
    std::optional<Result<bridge::json>> check, download, install;
  };
  // Check, download and install as the page asks for them, with the Linux program's install step
  // (the verified program replaces the installed file in one rename).
  Outcome update(const std::string& public_key, const std::string& running = "0.1.2") {
    // Declared before the service, and so destroyed after it, because the service posts its tasks
    // here.
    WindowThread window;
    bridge::Events events;
    // A new service for each call: a download accepted in one case cannot be installed by the
    // next.
    services::UpdateService service(
        {{server.url("/latest.json")}, public_key, "passive"}, running,
        std::make_unique<CurlHttp>(),
        [&window](std::function<void()> task) { window.post(std::move(task)); }, &events,
        [this](Bytes verified) -> Result<bool> {
          // Receives the bytes once they are verified, takes the ELF program out of them and
          // renames it over the installed file. An error from either step becomes the install's
          // answer.
          auto program = Updater::linux_program(std::move(verified));
          if (!program) return Error{program.error()};
          return replace_file_atomically(installed.string(), *program);
        });
    Outcome out;
    out.check = window.call([&](bridge::Done done) { service.check(done); });
    // A failed check or a null answer has no `rid` to continue with.
    if (!*out.check || !(*out.check)->is_object()) return out;
    // The check's `rid` names the offered release; download and install both refer to it.
    const bridge::json rid = {{"rid", (**out.check)["rid"]}, {"channel", "c"}};
    out.download = window.call([&](bridge::Done done) { service.download(rid, done); });
    // Asked for even when the download failed, so a test can see that a refused download leaves
    // nothing to install.
    out.install = window.call([&](bridge::Done done) { service.install(rid, done); });
    return out;
  }

  // Whether the installed program is still the old one, alone in its folder.
  bool untouched() const {
    // The count catches a temporary file left behind, which the content alone would not show.
    return read_file(installed) == "old program" &&
           std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()) == 1;
  }
};

// The whole path for each row: sign the program, publish a manifest, then check, download and
// install. The version in the trusted comment must equal the offered one as text, build metadata
// included, so an older program with a genuine signature cannot be passed off under a higher
// number.
TEST(Updater, InstallsOnlyAReleaseSignedAsTheOfferedVersion) {
  const Keys keys;
  Release release;
  enum class Expect { kInstalled, kNotOffered, kRefused };
  struct Case {
    const char* name;
    const char* version;          // the manifest's
    const char* trusted_comment;  // signed with the program ("": minisign's default comment)
    const char* tampered_to;      // the trusted comment rewritten after signing (nullptr: not)
    Expect expect;
    const char* refusal;  // part of the download's error
  };
  const Case cases[] = {
      {"signed as the offered version", "0.1.3", "pennix 0.1.3", nullptr, Expect::kInstalled, ""},
      {"with build metadata, signed as it", "0.1.3+b.7", "pennix 0.1.3+b.7", nullptr,
       Expect::kInstalled, ""},
      {"an older signed release replayed as newer", "0.1.3", "pennix 0.1.1", nullptr,
       Expect::kRefused, "signed as version 0.1.1, not as the offered 0.1.3"},
      {"the running release replayed as newer", "0.2.0", "pennix 0.1.2", nullptr, Expect::kRefused,
       "signed as version 0.1.2, not as the offered 0.2.0"},
      {"signed as a newer release than offered", "0.1.3", "pennix 0.2.0", nullptr, Expect::kRefused,
       "signed as version 0.2.0"},
      {"other build metadata", "0.1.3+b.8", "pennix 0.1.3+b.7", nullptr, Expect::kRefused,
       "signed as version 0.1.3+b.7"},
      {"the trusted comment names no release", "0.1.3", "", nullptr, Expect::kRefused,
       "does not name a release"},
      {"the trusted comment has more after the version", "0.1.3", "pennix 0.1.3 hotfix", nullptr,
       Expect::kRefused, "does not name a semantic version"},
      {"the trusted comment names another program", "0.1.3", "other 0.1.3", nullptr,
       Expect::kRefused, "does not name a release"},
      {"the trusted comment rewritten to the offered version", "0.1.3", "pennix 0.1.1",
       "pennix 0.1.3", Expect::kRefused, "trusted comment does not verify"},
      {"the trusted comment's version rewritten, same length", "0.1.3", "pennix 0.1.3",
       "pennix 0.1.4", Expect::kRefused, "trusted comment does not verify"},
      {"not newer: the running version", "0.1.2", "pennix 0.1.2", nullptr, Expect::kNotOffered, ""},
      {"not newer: an older version", "0.1.1", "pennix 0.1.1", nullptr, Expect::kNotOffered, ""},
      {"not newer: a pre-release of the running version", "0.1.2-rc.1", "pennix 0.1.2-rc.1",
       nullptr, Expect::kNotOffered, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A row before may have installed the new program, and untouched() looks for the old text.
    write_file(release.installed, "old program");
    std::string signature = keys.sign(release.program, false, c.trusted_comment);
    if (c.tampered_to) {
      std::string file = *base64_decode(signature);
      // The comment's own text is part of the search, since `trusted comment: ` also occurs inside
      // the `untrusted comment: ` line. The newline makes it replace the full comment and not the
      // start of a longer one.
      const std::string from = std::string("trusted comment: ") + c.trusted_comment + "\n";
      const size_t at = file.find(from);
      ASSERT_NE(at, std::string::npos);
      file.replace(at, from.size(), std::string("trusted comment: ") + c.tampered_to + "\n");
      signature = base64(file);
    }
    release.publish(manifest(c.version, release.server.url("/program"), signature));
    const auto out = release.update(keys.public_key);
    ASSERT_TRUE(*out.check) << out.check->error();
    // Nothing offered is a null answer and no error. The loop goes on here because the other two
    // outcomes are empty.
    if (c.expect == Expect::kNotOffered) {
      EXPECT_TRUE((*out.check)->is_null()) << (*out.check)->dump();
      EXPECT_TRUE(release.untouched());
      continue;
    }
    ASSERT_TRUE((*out.check)->is_object()) << (*out.check)->dump();
    EXPECT_EQ((**out.check)["version"], c.version);
    if (c.expect == Expect::kInstalled) {
      EXPECT_TRUE(*out.download) << out.download->error();
      EXPECT_TRUE(*out.install) << out.install->error();
      // Byte for byte the served program: neither the signature check nor the rename altered it.
      EXPECT_EQ(read_file(release.installed), release.program);
    } else {
      ASSERT_FALSE(*out.download);
      EXPECT_NE(out.download->error().find(c.refusal), std::string::npos) << out.download->error();
      ASSERT_FALSE(*out.install);
      // The refused bytes were not kept, so for the service there is nothing to install.
      EXPECT_EQ(out.install->error(), "the update has not been downloaded");
      EXPECT_TRUE(release.untouched()) << "a refused release was installed";
    }
  }
}

TEST(Updater, DownloadRefusesWhatIsNotNewerWhateverItsSignature) {
  // The check offers nothing older; a download asked for directly is held to the same rule.
  const Keys keys;
  Release release;
  CurlHttp http;
  Updater u({{}, keys.public_key, "passive"}, this_build("0.1.2"), http);
  // 0.1.2+later is refused as well: metadata does not raise precedence, so it equals the running
  // 0.1.2.
  const std::pair<const char*, const char*> cases[] = {
      {"0.1.2", "not newer than the running version 0.1.2"},
      {"0.1.1", "not newer than the running version 0.1.2"},
      {"0.1.2+later", "not newer than the running version 0.1.2"},
      {"", "names no semantic version"},
      {"v0.1.3", "names no semantic version"},
  };
  for (const auto& [version, refusal] : cases) {
    SCOPED_TRACE(version);
    // Signed as exactly the version asked for, so the signature cannot be what causes the refusal.
    const std::string sig = keys.sign(release.program, false, std::string("pennix ") + version);
    bool fetched = false;
    // Any event sets the flag, the start event included, so it stays false only if the refusal
    // comes before the transfer.
    const auto r = u.download({release.server.url("/program"), sig, version, std::nullopt},
                              [&](const ProgressEvent&) { fetched = true; });
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(refusal), std::string::npos) << r.error();
    EXPECT_FALSE(fetched) << "refused before anything was fetched";
  }
}

TEST(Updater, RefusesDownloadsLargerThanDeclaredOrThanTheCapAndInstallsNothing) {
  const Keys keys;
  Release release;
  const std::string sig = keys.sign(release.program);  // "pennix 0.1.3"
  // 200016 bytes: the 16 of the heading and 200000 of filler.
  const std::uint64_t exact = release.program.size();
  struct Case {
    const char* name;
    const char* path;
    // Empty: the manifest has no `size`, and the cap is the only limit.
    std::optional<std::uint64_t> declared;  // the manifest's "size"
    const char* refusal;                    // nullptr: installed
  };
  // The declared size works both ways. More than declared is refused, from Content-Length if there
  // is one and otherwise while reading; less is refused as well, as with 200016 bytes served
  // against 200017 declared. Declaring a size above the cap does not lift the cap.
  const Case cases[] = {
      {"declared and served alike", "/program", exact, nullptr},
      {"declared, served chunked", "/program-unsized", exact, nullptr},
      {"Content-Length above the declared size", "/program", 1000,
       "larger than the release declares (1000 bytes)"},
      {"chunked, past the declared size", "/program-unsized", 1000,
       "larger than the release declares (1000 bytes)"},
      {"served less than declared", "/program", exact + 1, "not the size the release declares"},
      {"declared above the cap", "/program", kMaxDownloadSize + 1,
       "larger than any release can be"},
      {"Content-Length above the cap, nothing declared", "/huge", std::nullopt,
       "larger than any release can be"},
      {"Content-Length above the cap, declared even more", "/huge", kMaxDownloadSize + 1,
       "larger than any release can be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(release.installed, "old program");
    // Reset for each row, since the limit of 32 MiB at the end is meant for a single transfer.
    release.huge_sent = 0;
    release.publish(manifest("0.1.3", release.server.url(c.path), sig, c.declared));
    const auto out = release.update(keys.public_key);
    ASSERT_TRUE(*out.check) << out.check->error();
    ASSERT_TRUE((*out.check)->is_object()) << (*out.check)->dump();
    // No refusal text: the row must go through to the installed program.
    if (!c.refusal) {
      EXPECT_TRUE(*out.download) << out.download->error();
      EXPECT_TRUE(*out.install) << out.install->error();
      EXPECT_EQ(read_file(release.installed), release.program);
      continue;
    }
    ASSERT_FALSE(*out.download);
    EXPECT_NE(out.download->error().find(c.refusal), std::string::npos) << out.download->error();
    ASSERT_FALSE(*out.install);
    // Old content and no partial file: the refused data did not reach the program's folder.
    EXPECT_TRUE(release.untouched()) << "an oversize download was installed";
    // Refused from the answer's head: at most what the sockets buffered was ever sent.
    EXPECT_LT(release.huge_sent.load(), std::uint64_t{32} << 20);
  }
}

TEST(Updater, StopsAnEndlessDownloadAtTheCap) {
  // No Content-Length and no declared size: the cap alone bounds the transfer, which the write
  // callback ends as soon as it is passed rather than after the server is done.
  const Keys keys;
  Server s;
  // Atomic because the server's thread writes them while the test thread reads.
  std::atomic<std::uint64_t> sent{0};
  std::atomic<bool> ended{false};
  s.http.Get("/endless", [&](const httplib::Request&, httplib::Response& r) {
    r.set_chunked_content_provider(
        "application/octet-stream",
        [&](size_t offset, httplib::DataSink& sink) {
          static const std::string block(65536, 'e');
          // 256 MiB is a stop for the test itself: a client that failed to hang up would still let
          // the server finish, and the check of `sent` would then report it.
          if (offset >= (std::size_t{256} << 20)) {  // far past any cap below
            sink.done();
            return true;
          }
          // Fails once the client has closed the connection, which ends the answer and leads to
          // the callback that sets `ended`.
          if (!sink.write(block.data(), block.size())) return false;
          sent += block.size();
          return true;
        },
        [&](bool) { ended = true; });
  });
  CurlHttp http;
  // 1 << 20 is 1048576, the number expected in the error.
  const std::uint64_t cap = std::uint64_t{1} << 20;
  Updater u({{}, keys.public_key, "passive"}, this_build("0.1.2"), http, cap);
  std::uint64_t received = 0;
  // The signature belongs to other data, yet the error must be about the size: the transfer is cut
  // off before there is anything to verify.
  const auto r = u.download({s.url("/endless"), keys.sign("x"), "0.1.3", std::nullopt},
                            [&](const ProgressEvent& e) { received += e.chunk_length; });
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("larger than any release can be (at most 1048576 bytes)"),
            std::string::npos)
      << r.error();
  // The piece that would pass the cap is not reported, so the progress total stays within it.
  EXPECT_LE(received, cap);
  // The server notices the closed connection only at a later write, so it gets up to 500 × 10 ms,
  // five seconds, to end.
  for (int i = 0; i < 500 && !ended; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ended);
  // Socket buffers let the server send somewhat more than the client accepts, so the limit is 64
  // MiB and not the cap, still well below the 256 MiB of a full run.
  EXPECT_LT(sent.load(), std::uint64_t{64} << 20) << "the transfer went on after the cap";
}

}  // namespace
}  // namespace pennix::update
