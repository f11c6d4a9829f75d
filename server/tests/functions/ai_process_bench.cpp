// ai-process latency: a recording given on the command line is decoded, transcribed and
// interpreted (each step timed, and the whole handler), then interpretation alone is timed over
// sentences in four languages. Prints the figures with their targets; exits 1 when one is missed.
//
//   ai_process_bench <recording> <mime type>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "ai_process.h"
#include "ai_process_parts.h"
#include "audio.h"
#include "interpreter.h"

using namespace pennix::functions;
using Clock = std::chrono::steady_clock;

namespace {

// Milliseconds with their fraction, taken from the steady clock, so an adjustment of the system
// time cannot distort a measurement.
double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Mixes digits, decimals and numbers in words. Some sentences hold more than one expense, such as
// the one with coffee, sandwich and fuel, so the item count printed at the end need not equal the
// sentence count.
const char* kSentences[] = {
    "I had lunch with Thomas today and the restaurant bill came to 25 euros.",
    "I filled up the car on my way home yesterday and paid 62 dollars.",
    "This morning I picked up groceries for the week and spent about 84 pounds.",
    "I bought two cinema tickets for Friday night and they were 28 euros altogether.",
    "Aujourd'hui, j'ai déjeuné avec Thomas au restaurant et ça nous a coûté 25 euros.",
    "Je suis passé chez Decathlon prendre des chaussures de running à 69 euros 99.",
    "J'ai fait les courses chez Carrefour ce matin, j'en ai eu pour 46 euros.",
    "Hier matin, j'ai pris un café et un croissant à la boulangerie pour 5 euros 80.",
    "Esta mañana he hecho la compra en Mercadona y me ha costado 43 euros con 20.",
    "Ayer cené de tapas con Lucía y al final pagué 32 euros.",
    "He comprado un billete de Renfe para ir a Madrid el viernes por 58 euros.",
    "Pasé por Decathlon a por unas zapatillas y me costaron 69 euros con 99.",
    "اليوم درت القاضية من مرجان وخلصت ربعمية وثلاثين درهم.",
    "خديت جوج مسمنات وقهوة هاد الصباح وخلصت ربعة وعشرين درهم.",
    "Hier soir, j'ai pris inDrive pour rentrer à la maison et j'ai payé 27 dirhams.",
    "Je suis passé chez BIM prendre quelques courses et j'en ai eu pour 96 dirhams.",
    "i had lunch with thomas today and the restaurant bill came to twenty five euros",
    "a coffee for 3 euros and a sandwich for 7.50 euros and then 20 dollars of fuel",
    "I owe Sara 50 euros by Friday",
    "Netflix 15 euros every month from my personal wallet",
};

// Builds the request form around the recording. The hints are JSON text, not a plain word; varying
// them is how main() gives a request a new vocabulary.
std::string body_for(const std::string& audio, const std::string& mime,
                     const std::string& hints = "[]") {
  // Has to match the boundary in the content type that main() passes along with the body.
  const std::string b = "benchBoundary";
  auto field = [&](const std::string& name, const std::string& value) {
    return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
           "\r\n";
  };
  std::string out =
      "--" + b +
      "\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"voice-expense.m4a\"\r\n" +
      "Content-Type: " + mime + "\r\n\r\n" + audio + "\r\n";
  out += field("provider", "groq_whisper");
  out += field("wallets", R"([{"name":"Personal","description":null}])");
  out += field(
      "categories",
      R"([{"id":"restaurant","names":{"en":"Restaurant"},"description":"lunch, dinner"},{"id":"transport","names":{"en":"Transport"},"description":"fuel, taxi"},{"id":"groceries","names":{"en":"Groceries"},"description":null}])");
  out += field(
      "currencies",
      R"([{"code":"EUR","symbol":"€","display_name":"Euro","spoken_forms":["euros"],"is_popular":true},{"code":"USD","symbol":"$","display_name":"US Dollar","spoken_forms":["dollars"],"is_popular":true},{"code":"MAD","symbol":"DH","display_name":"Dirham","spoken_forms":["dirhams","درهم"],"is_popular":true}])");
  out += field("dictionaryHints", hints);
  out += field("correctionMappings", "[]");
  out += "--" + b + "--\r\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage exits with 2, which keeps it apart from 1, a refused or failed request or a missed
  // target.
  if (argc < 3) {
    std::fprintf(stderr, "usage: ai_process_bench <recording> <mime type>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string audio = ss.str();
  const std::string body = body_for(audio, argv[2]);
  const std::string type = "multipart/form-data; boundary=benchBoundary";
  bool ok = true;

  // The request is parsed once here so that the single steps can be timed on the same input the
  // handler gets. The result holds either the request or the refusal to print.
  auto parsed = read_ai_request(type, body);
  if (!std::holds_alternative<AiRequest>(parsed)) {
    std::fprintf(stderr, "request refused: %s\n", std::get<FunctionResult>(parsed).body.c_str());
    return 1;
  }
  // A reference into parsed, which therefore has to stay alive and unchanged for the rest of
  // main().
  const AiRequest& req = std::get<AiRequest>(parsed);

  // the first request loads the speech model
  auto t0 = Clock::now();
  // Timed apart so that loading the model does not inflate the averages below; this figure is
  // printed but has no target.
  auto first = handle_ai_process(type, body, "bench");
  double cold = ms_since(t0);
  if (first.status != 200) {
    std::fprintf(stderr, "ai-process failed: %s\n", first.body.c_str());
    return 1;
  }

  const int runs = 3;
  double dec = 0, stt = 0, interp = 0, whole = 0, seconds = 0;
  for (int r = 0; r < runs; ++r) {
    auto a = Clock::now();
    DecodedAudio pcm = decode_to_pcm16k(req.audio, kMaxAudioSeconds, ai_process_settings().ffmpeg);
    dec += ms_since(a);
    seconds = pcm.seconds();
    a = Clock::now();
    std::string err;
    // When there is no transcript the run goes on with empty text, so the interpret step is still
    // called.
    auto text = transcribe_for_request(req, pcm, err);
    stt += ms_since(a);
    a = Clock::now();
    auto items = interpret_for_request(req, text.value_or(""), civil_today());
    interp += ms_since(a);
    a = Clock::now();
    // The handler does all the work again from the raw body, so this is a measurement of its own
    // and not the sum of the three steps above.
    auto res = handle_ai_process(type, body, "bench");
    whole += ms_since(a);
    // A failed request does not stop the benchmark; the remaining figures are still printed and
    // the exit code becomes 1.
    if (res.status != 200) ok = false;
  }
  dec /= runs;
  stt /= runs;
  interp /= runs;
  whole /= runs;
  std::printf("recording: %.1f s (%s)\n", seconds, argv[2]);
  std::printf("  first request (loads the model): %8.1f ms\n", cold);
  std::printf("  decode to 16 kHz:                %8.1f ms\n", dec);
  // The second figure is processing time divided by the length of the recording: 1500 ms for 10 s
  // of speech prints 0.150, and below 1 is faster than real time.
  std::printf("  transcribe (pocketsphinx):       %8.1f ms  (%.3f x real time)\n", stt,
              stt / 1000.0 / seconds);
  std::printf("  interpret:                       %8.3f ms\n", interp);
  std::printf("  whole request:                   %8.1f ms   target < 3000 ms: %s\n", whole,
              whole < 3000 ? "met" : "MISSED");
  if (whole >= 3000) ok = false;

  // A vocabulary the workers have not seen: the decoder is built for it (its language model
  // with the request's words) before decoding.
  double fresh = 0;
  // Each word is used for one request only; sending the same word again would no longer measure an
  // unseen vocabulary.
  const char* fresh_words[] = {"Zebra", "Walnut", "Lantern"};
  for (const char* w : fresh_words) {
    // Wraps the word as a JSON list, so Zebra is sent as ["Zebra"].
    std::string b = body_for(audio, argv[2], std::string("[\"") + w + "\"]");
    auto a = Clock::now();
    auto res = handle_ai_process(type, b, "bench");
    fresh += ms_since(a);
    if (res.status != 200) ok = false;
  }
  // The divisor is the number of words in fresh_words and has to change with it.
  fresh /= 3;
  std::printf("  whole request, new vocabulary:   %8.1f ms   target < 3000 ms: %s\n", fresh,
              fresh < 3000 ? "met" : "MISSED");
  if (fresh >= 3000) ok = false;

  // Two people recording at once: both requests in flight together, one worker each.
  double both = 0;
  for (int r = 0; r < runs; ++r) {
    auto a = Clock::now();
    // The async policy starts a thread at once; the default policy may put the call off until
    // get(), and the two requests would then run one after the other.
    auto f1 = std::async(std::launch::async, [&] { return handle_ai_process(type, body, "one"); });
    auto f2 = std::async(std::launch::async, [&] { return handle_ai_process(type, body, "two"); });
    if (f1.get().status != 200 || f2.get().status != 200) ok = false;
    // Taken after both results are in, so it measures the time until the slower of the two has
    // finished.
    both += ms_since(a);
  }
  both /= runs;
  std::printf("  two requests at once (both done): %7.1f ms   target < 3000 ms: %s\n", both,
              both < 3000 ? "met" : "MISSED");
  if (both >= 3000) ok = false;

  auto pids = speech_worker_pids();
  std::printf("speech workers: %zu\n", pids.size());
  for (int pid : pids) {
    // Linux reports a process's memory here: VmRSS is what is resident now, VmHWM the highest it
    // has been. If the file cannot be read, both stay "?".
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line, rss = "?", peak = "?";
    while (std::getline(status, line)) {
      // rfind with position 0 tests for a prefix only, and 6 is the length of the label including
      // its colon.
      if (line.rfind("VmRSS:", 0) == 0) rss = line.substr(6);
      if (line.rfind("VmHWM:", 0) == 0) peak = line.substr(6);
    }
    // The kernel pads the value with tabs and spaces; only the leading ones are removed, so the
    // unit after the number stays.
    auto trim = [](std::string v) {
      v.erase(0, v.find_first_not_of(" \t"));
      return v;
    };
    std::printf("  worker %d: resident %s, peak %s\n", pid, trim(rss).c_str(), trim(peak).c_str());
  }

  // A copy, so that the date can be set while the categories and currencies of the request stay as
  // they were parsed. No audio or worker is involved from here on.
  InterpretContext ctx = req.context;
  ctx.today = civil_today();
  // 200 rounds over 20 sentences make 4000 calls, enough to average a step that should take well
  // under a millisecond.
  const int rounds = 200;
  size_t n = 0, items = 0;
  auto a = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (const char* s : kSentences) {
      items += interpret_transcript(s, ctx).size();
      ++n;
    }
  }
  double per = ms_since(a) / static_cast<double>(n);
  std::printf(
      "interpretation alone: %.3f ms per sentence over %zu sentences (%zu items)   target < 1 ms: "
      "%s\n",
      per, n, items, per < 1.0 ? "met" : "MISSED");
  if (per >= 1.0) ok = false;
  // Printed so that a missed target can be read against how busy the machine was; it has no effect
  // on the exit code.
  std::printf("load average while measuring: ");
  std::ifstream la("/proc/loadavg");
  std::string l;
  std::getline(la, l);
  std::printf("%s\n", l.c_str());
  return ok ? 0 : 1;
}
