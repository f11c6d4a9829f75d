// The log service: every level to standard output and to "<product>.log" in the per-user log
// folder, size-limited with rotation. Messages are redacted on the way in: any address loses its
// query and fragment, where codes and tokens travel.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace spdlog {
class logger;
}

namespace pennix::services {

enum class Level { kTrace, kDebug, kInfo, kWarn, kError };

std::optional<Level> level_from_name(std::string_view name);

class Log {
 public:
  static Result<std::shared_ptr<Log>> open(const std::filesystem::path& folder,
                                           const std::string& product, size_t max_file_bytes,
                                           size_t kept_files, bool to_stdout);

  void write(Level level, std::string_view message);
  void trace(std::string_view m) { write(Level::kTrace, m); }
  void debug(std::string_view m) { write(Level::kDebug, m); }
  void info(std::string_view m) { write(Level::kInfo, m); }
  void warn(std::string_view m) { write(Level::kWarn, m); }
  void error(std::string_view m) { write(Level::kError, m); }
  void flush();

  const std::filesystem::path& file() const { return file_; }

  // Longest message kept; longer ones are cut so one record can never exceed a file's limit.
  static constexpr size_t kMaxMessage = 2000;

 private:
  Log(std::shared_ptr<spdlog::logger> logger, std::filesystem::path file)
      : logger_(std::move(logger)), file_(std::move(file)) {}
  std::shared_ptr<spdlog::logger> logger_;
  std::filesystem::path file_;
};

}  // namespace pennix::services
