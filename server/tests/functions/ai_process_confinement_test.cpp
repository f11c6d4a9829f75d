// The programs ai-process runs on what users send, ffmpeg and the speech workers, start
// confined (util::start_confined): only the environment they are given, resource limits, no
// descriptor of the backend, no ignored signals, an unprivileged account when the backend is
// root; and ffmpeg reads only the recording's own file in one of the recorders' containers, so
// a crafted recording (an HLS playlist, a concat list) cannot make it read other files or the
// network.
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ai_process.h"
#include "audio.h"
#include "util/process.h"

namespace fn = pennix::functions;
namespace util = pennix::util;

namespace {

struct ChildRun {
  int status = -1;  // exit status, -1 when it did not exit
  std::string out;
};

// Starts `p` with its standard output on a pipe and reads it to the end.
ChildRun run_confined(util::ConfinedProgram p) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  p.stdout_fd = fds[1];
  std::string error;
  const pid_t pid = util::start_confined(p, error);
  close(fds[1]);
  ChildRun r;
  EXPECT_GT(pid, 0) << error;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (pid > 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  }
  return r;
}

std::vector<std::string> lines(const std::string& text, char sep = '\n') {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l, sep);)
    if (!l.empty()) out.push_back(l);
  return out;
}

// "Max open files  64  64  files" -> {"Max open files", "64 64"}
std::map<std::string, std::string> parse_limits(const std::string& text) {
  std::map<std::string, std::string> out;
  for (const auto& l : lines(text)) {
    if (l.rfind("Limit", 0) == 0 || l.size() < 26) continue;
    std::string name = l.substr(0, 26);
    name.erase(name.find_last_not_of(' ') + 1);
    std::istringstream rest(l.substr(26));
    std::string soft, hard;
    rest >> soft >> hard;
    out[name] = soft + " " + hard;
  }
  return out;
}

// The account a confined program runs as: nobody when the test runs as root, else ours.
uid_t expected_uid() {
  if (geteuid() != 0) return geteuid();
  struct passwd* pw = getpwnam("nobody");
  return pw ? pw->pw_uid : 0;
}

// A folder everyone may read (a confined program may run as nobody), removed at the end.
class OpenDir {
 public:
  OpenDir() {
    char tmpl[] = "/tmp/pennix-confinement-XXXXXX";
    path_ = mkdtemp(tmpl);
    chmod(path_.c_str(), 0755);
  }
  ~OpenDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string write(const std::string& name, const std::string& content, mode_t mode = 0644) {
    const std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    chmod(p.c_str(), mode);
    return p;
  }

 private:
  std::string path_;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The test's own ffmpeg, unconfined, for making inputs: true when it exited 0.
bool ffmpeg(std::vector<std::string> args) {
  util::ConfinedProgram p;
  p.argv = {"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
  p.argv.insert(p.argv.end(), args.begin(), args.end());
  p.env = {"PATH=/usr/bin:/bin"};
  return run_confined(p).status == 0;
}

// ---- the process helper ---------------------------------------------------------------------

TEST(ConfinedProgram, SeesOnlyTheEnvironmentItIsGiven) {
  setenv("PENNIX_JWT_SECRET", "not for children", 1);
  setenv("PENNIX_TRANSCRIBE_KEY", "not for children either", 1);
  util::ConfinedProgram p;
  p.argv = {"/usr/bin/env"};
  p.env = fn::decoder_environment();
  ChildRun r = run_confined(p);
  ASSERT_EQ(r.status, 0);
  const auto got = lines(r.out);
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()),
            (std::set<std::string>{"PATH=/usr/bin:/bin", "LANG=C.UTF-8"}))
      << r.out;
}

TEST(ConfinedProgram, StartsWithItsLimitsAccountAndNothingElseOfTheParent) {
  // The backend ignores SIGPIPE, blocks its stop signals and holds descriptors without
  // close-on-exec (client sockets).
  signal(SIGPIPE, SIG_IGN);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  const int leaked = fcntl(open("/dev/null", O_RDONLY), F_DUPFD, 50);
  ASSERT_GE(leaked, 50);
  util::ConfinedProgram p;
  p.env = {"PATH=/usr/bin:/bin"};
  p.limits = util::program_limits(512ul << 20, 7, 32, 4096);
  p.as = util::unprivileged_account_if_root();

  p.argv = {"/bin/cat", "/proc/self/limits"};
  ChildRun limits = run_confined(p);
  ASSERT_EQ(limits.status, 0);
  auto l = parse_limits(limits.out);
  EXPECT_EQ(l["Max address space"], "536870912 536870912") << limits.out;
  EXPECT_EQ(l["Max cpu time"], "7 12") << limits.out;
  EXPECT_EQ(l["Max open files"], "32 32") << limits.out;
  EXPECT_EQ(l["Max file size"], "4096 4096") << limits.out;
  EXPECT_EQ(l["Max core file size"], "0 0") << limits.out;

  p.argv = {"/bin/sh", "-c",
            "id -u; grep -E '^(SigIgn|SigBlk|NoNewPrivs):' /proc/self/status; "
            "[ -e /proc/self/fd/" + std::to_string(leaked) + " ] && echo leaked || echo closed"};
  ChildRun status = run_confined(p);
  close(leaked);
  ASSERT_EQ(status.status, 0);
  const auto got = lines(status.out);
  ASSERT_EQ(got.size(), 5u) << status.out;
  EXPECT_EQ(got[0], std::to_string(expected_uid()));
  EXPECT_EQ(got[1], "SigBlk:\t0000000000000000");
  EXPECT_EQ(got[2], "SigIgn:\t0000000000000000");
  EXPECT_EQ(got[3], "NoNewPrivs:\t1");
  EXPECT_EQ(got[4], "closed");
}

TEST(ConfinedProgram, AProgramThatCannotStartIsReportedToTheCaller) {
  util::ConfinedProgram p;
  p.argv = {"/nonexistent/program"};
  std::string error;
  EXPECT_EQ(util::start_confined(p, error), -1);
  EXPECT_NE(error.find("exec"), std::string::npos) << error;
}

// ---- ffmpeg ---------------------------------------------------------------------------------

// A stand-in for ffmpeg that writes what it was started with to its output, which the decoder
// takes as the decoded samples.
TEST(Decoder, RunsWithOnlyItsEnvironmentLimitsAndAccount) {
  OpenDir dir;
  const std::string fake = dir.write("ffmpeg",
                                     "#!/bin/sh\n"
                                     "tr '\\0' '\\n' < /proc/$$/environ\n"
                                     "echo ---\n"
                                     "cat /proc/$$/limits\n"
                                     "echo ---\n"
                                     "id -u\n"
                                     "echo ---\n"
                                     "for a in \"$@\"; do echo \"$a\"; done\n",
                                     0755);
  setenv("PENNIX_JWT_SECRET", "not for children", 1);
  fn::DecodedAudio a = fn::decode_to_pcm16k("recording", 30, fake);
  ASSERT_TRUE(a.ok) << a.error;
  const std::string out(reinterpret_cast<const char*>(a.samples.data()), a.samples.size() * 2);
  std::vector<std::string> section;
  size_t start = 0;
  for (size_t end; (end = out.find("---\n", start)) != std::string::npos; start = end + 4)
    section.push_back(out.substr(start, end - start));
  section.push_back(out.substr(start));
  ASSERT_EQ(section.size(), 4u) << out;

  const auto env = lines(section[0]);
  EXPECT_EQ(std::set<std::string>(env.begin(), env.end()),
            (std::set<std::string>{"PATH=/usr/bin:/bin", "LANG=C.UTF-8"}))
      << section[0];
  auto l = parse_limits(section[1]);
  EXPECT_EQ(l["Max address space"], "1073741824 1073741824") << section[1];
  EXPECT_EQ(l["Max cpu time"], "30 35") << section[1];
  EXPECT_EQ(l["Max open files"], "64 64") << section[1];
  EXPECT_EQ(l["Max file size"], "0 0") << section[1];
  EXPECT_EQ(l["Max core file size"], "0 0") << section[1];
  EXPECT_EQ(lines(section[2]), std::vector<std::string>{std::to_string(expected_uid())});

  // The input is named as a file: URL after both allow-lists.
  const auto args = lines(section[3]);
  auto after = [&](const std::string& flag) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == flag) return args[i + 1];
    return std::string();
  };
  EXPECT_EQ(after("-protocol_whitelist"), "file");
  EXPECT_EQ(after("-format_whitelist"), fn::kRecordingFormats);
  EXPECT_EQ(after("-i").rfind("file:/", 0), 0u) << after("-i");
}

class DecoderInputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new OpenDir;
    // A local sound file a crafted recording could try to have decoded.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", dir_->path() + "/secret.mp3"}));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "aac",
                        dir_->path() + "/secret.ts"}));
    chmod((dir_->path() + "/secret.mp3").c_str(), 0644);
    chmod((dir_->path() + "/secret.ts").c_str(), 0644);
  }
  static void TearDownTestSuite() { delete dir_; }
  static OpenDir* dir_;
};
OpenDir* DecoderInputs::dir_ = nullptr;

std::string playlist(const std::string& segment) {
  return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
         "#EXTINF:2.0,\n" + segment + "\n#EXT-X-ENDLIST\n";
}

TEST_F(DecoderInputs, RecordingsThatNameOtherFilesOrTheNetworkAreRefused) {
  const std::string mp3 = dir_->path() + "/secret.mp3", ts = dir_->path() + "/secret.ts";
  struct Case {
    std::string name, recording;
  };
  const std::vector<Case> cases = {
      {"HLS, a local path", playlist(ts)},
      {"HLS, a local mp3", playlist(mp3)},
      {"HLS, a file URL", playlist("file://" + ts)},
      {"HLS, the network", playlist("http://127.0.0.1:9/segment.ts")},
      {"ffconcat, a local path", "ffconcat version 1.0\nfile '" + mp3 + "'\n"},
      {"ffconcat, a relative path", "ffconcat version 1.0\nfile secret.mp3\n"},
      {"ffconcat, a subfile URL", "ffconcat version 1.0\nfile 'subfile,,start,0,end,0,,:" + mp3 + "'\n"},
      {"DASH manifest",
       "<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
       "mediaPresentationDuration=\"PT2S\"><Period><AdaptationSet><Representation id=\"1\" "
       "bandwidth=\"1\"><BaseURL>file://" + mp3 + "</BaseURL></Representation></AdaptationSet>"
       "</Period></MPD>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fn::DecodedAudio a = fn::decode_to_pcm16k(c.recording, 30, "/usr/bin/ffmpeg");
    EXPECT_FALSE(a.ok) << a.samples.size() << " samples came back";
    EXPECT_EQ(a.error, "the recording could not be decoded");
  }
  // The playlist is a real way in without the allow-lists: ffmpeg alone decodes the file it
  // names (shown here, not required: another ffmpeg version may refuse it by itself).
  OpenDir scratch;
  const std::string list = scratch.write("recording", playlist(ts));
  const bool read_without = ffmpeg({"-i", list, "-f", "s16le", scratch.path() + "/out.pcm"}) &&
                            !read_file(scratch.path() + "/out.pcm").empty();
  std::cout << "ffmpeg without the allow-lists " << (read_without ? "reads" : "does not read")
            << " the file an HLS recording names\n";
}

TEST_F(DecoderInputs, TheRecordersContainersAreDecoded) {
  struct Case {
    std::string file;
    std::vector<std::string> codec;
  };
  const std::vector<Case> cases = {
      {"a.wav", {}},
      {"a.webm", {"-c:a", "libopus"}},
      {"a.ogg", {"-c:a", "libopus"}},
      {"a.m4a", {"-c:a", "aac"}},
      {"a.mp4", {"-c:a", "aac", "-movflags", "+faststart"}},
      {"a.mp3", {}},
      {"a.flac", {}},
      {"a.aac", {"-c:a", "aac"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir_->path() + "/" + c.file;
    std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=frequency=300:duration=1.5"};
    args.insert(args.end(), c.codec.begin(), c.codec.end());
    args.push_back(path);
    ASSERT_TRUE(ffmpeg(args));
    fn::DecodedAudio a = fn::decode_to_pcm16k(read_file(path), 30, "/usr/bin/ffmpeg");
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_NEAR(a.seconds(), 1.5, 0.1);
  }
}

// ---- the speech workers ---------------------------------------------------------------------

TEST(SpeechWorkers, StartWithOnlyTheirEnvironmentLimitsAndAccount) {
  setenv("PENNIX_JWT_SECRET", "not for children", 1);
  unsetenv("PENNIX_SPEECH_TEST_FAULTS");
  setenv("TMPDIR", "/tmp", 1);
  fn::SpeechWorkerOptions o = fn::speech_worker_options(fn::ai_process_settings_from_env());
  o.max_workers = 1;
  o.time_limit = std::chrono::seconds(120);
  fn::SpeechWorkerPool pool(o);
  // Half a second of silence: a worker is started, loads its model and answers.
  auto outcome = pool.transcribe(std::vector<int16_t>(8000, 0), {"Personal"});
  EXPECT_EQ(outcome.status, 200) << outcome.error;
  auto pids = pool.worker_pids();
  ASSERT_EQ(pids.size(), 1u);
  const std::string proc = "/proc/" + std::to_string(pids[0]);

  const auto env = lines(read_file(proc + "/environ"), '\0');
  EXPECT_EQ(std::set<std::string>(env.begin(), env.end()),
            (std::set<std::string>{"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TMPDIR=/tmp"}));
  auto l = parse_limits(read_file(proc + "/limits"));
  EXPECT_EQ(l["Max address space"], "1073741824 1073741824");
  EXPECT_EQ(l["Max cpu time"], "3600 3605");
  EXPECT_EQ(l["Max open files"], "64 64");
  EXPECT_EQ(l["Max file size"], "67108864 67108864");
  EXPECT_EQ(l["Max core file size"], "0 0");
  std::string uid;
  for (const auto& line : lines(read_file(proc + "/status")))
    if (line.rfind("Uid:", 0) == 0) uid = line;
  std::istringstream u(uid.substr(4));
  uid_t real = 0;
  u >> real;
  EXPECT_EQ(real, expected_uid()) << uid;
}

}  // namespace
