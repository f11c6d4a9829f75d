/*
 * Builds a logger over spdlog that writes to a rotating file and, if asked, to standard output,
 * and passes each message through redaction, a length cut and line-break removal before it is
 * written. open() is the way to get a Log, since the constructor is private, and it reports
 * failures as an Error; write() swallows logging failures instead.
 */
#include "services/log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "url.h"

namespace pennix::services {

// Names match exactly, in lower case: "WARN" or "warning" gives nullopt.
std::optional<Level> level_from_name(std::string_view name) {
  if (name == "trace") return Level::kTrace;
  if (name == "debug") return Level::kDebug;
  if (name == "info") return Level::kInfo;
  if (name == "warn") return Level::kWarn;
  if (name == "error") return Level::kError;
  return std::nullopt;
}

Result<std::shared_ptr<Log>> Log::open(const std::filesystem::path& folder,
                                       const std::string& product, size_t max_file_bytes,
                                       size_t kept_files, bool to_stdout) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error{"log: cannot create " + folder.string() + ": " + ec.message()};
  const auto file = folder / (product + ".log");
  try {
    std::vector<spdlog::sink_ptr> sinks;
    if (to_stdout) sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        file.native(), max_file_bytes, kept_files));
    auto logger = std::make_shared<spdlog::logger>(product, sinks.begin(), sinks.end());
    // spdlog starts at info, which would drop trace and debug records; flushing from trace up puts
    // each record out as it is written.
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    logger->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
    return std::shared_ptr<Log>(new Log(std::move(logger), file));
  } catch (const std::exception& e) {
    return Error{std::string("log: ") + e.what()};
  }
}

void Log::write(Level level, std::string_view message) {
  std::string text = url::redact_text(message);
  if (text.size() > kMaxMessage) text.resize(kMaxMessage);
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';  // one record, one line
  // Indexed by the enum's number, so the order must match Level's.
  static constexpr spdlog::level::level_enum kLevels[] = {spdlog::level::trace,
                                                          spdlog::level::debug, spdlog::level::info,
                                                          spdlog::level::warn, spdlog::level::err};
  try {
    // The text goes in as an argument, not as the format, so braces in a message are printed as
    // they are.
    logger_->log(kLevels[static_cast<int>(level)], "{}", text);
  } catch (...) {
    // A log that cannot be written must not take the program down.
  }
}

void Log::flush() {
  logger_->flush();
}

}  // namespace pennix::services
