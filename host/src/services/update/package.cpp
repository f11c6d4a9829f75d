#include "services/update/package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace pennix::update {
namespace {

bool starts_with(std::span<const std::uint8_t> data, std::initializer_list<std::uint8_t> magic) {
  if (data.size() < magic.size()) return false;
  return std::equal(magic.begin(), magic.end(), data.begin());
}

bool safe_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // C:evil
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool matches(std::string_view base, const std::vector<std::string>& suffixes) {
  for (const auto& s : suffixes) {
    if (s.starts_with(".")) {
      if (base.size() > s.size() && base.ends_with(s)) return true;
    } else if (base == s) {
      return true;
    }
  }
  return false;
}

}  // namespace

Kind sniff(std::span<const std::uint8_t> data) {
  if (starts_with(data, {'P', 'K', 3, 4})) return Kind::kZip;
  if (starts_with(data, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return Kind::kMsi;
  if (starts_with(data, {'M', 'Z'})) return Kind::kWindowsExe;
  if (starts_with(data, {0x7F, 'E', 'L', 'F'})) return Kind::kElf;
  return Kind::kUnknown;
}

Result<Packed> find_in_zip(std::span<const std::uint8_t> archive,
                           const std::vector<std::string>& suffixes, std::uint64_t max_size) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  if (!source) return Error{"the update archive cannot be read"};
  std::unique_ptr<zip_t, decltype(&zip_discard)> zip(
      zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error), &zip_discard);
  if (!zip) {
    zip_source_free(source);
    zip_error_fini(&error);
    return Error{"the update archive is not a valid ZIP file"};
  }
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  zip_int64_t chosen = -1;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!raw || !safe_entry_name(raw)) return Error{"the update archive holds an unsafe file name"};
    const std::string_view name(raw);
    if (name.ends_with("/")) continue;  // folder
    const std::string_view base = name.substr(name.rfind('/') + 1);
    if (chosen < 0 && matches(base, suffixes)) chosen = i;
  }
  if (chosen < 0) return Error{"the update archive holds no installer"};
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(chosen), 0, &st) != 0 ||
      !(st.valid & ZIP_STAT_SIZE))
    return Error{"the update archive cannot be read"};
  if (st.size > max_size) return Error{"the installer in the update archive is too large"};
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
      zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(chosen), 0), &zip_fclose);
  if (!file) return Error{"the update archive cannot be read"};
  Packed out;
  const std::string_view name(st.name);
  out.name = std::string(name.substr(name.rfind('/') + 1));
  out.data.resize(st.size);
  zip_int64_t got = 0;
  while (static_cast<zip_uint64_t>(got) < st.size) {
    const zip_int64_t n = zip_fread(file.get(), out.data.data() + got, st.size - got);
    if (n <= 0) return Error{"the update archive is damaged"};
    got += n;
  }
  return out;
}

std::string quote_windows_argument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
    return std::string(arg);
  std::string out = "\"";
  size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"')
      out.append(backslashes * 2 + 1, '\\');
    else
      out.append(backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');  // before the closing quote
  out.push_back('"');
  return out;
}

std::string join_windows_arguments(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) {
    if (!out.empty()) out.push_back(' ');
    out += quote_windows_argument(a);
  }
  return out;
}

ShellOpen nsis_install(const std::string& installer, const std::vector<std::string>& app_args) {
  std::string parameters = "/P /R /UPDATE /ARGS";
  if (!app_args.empty()) parameters.append(" ").append(join_windows_arguments(app_args));
  return {installer, parameters};
}

ShellOpen msi_install(const std::string& package, const std::vector<std::string>& app_args,
                      const std::string& system_dir) {
  // Inside a quoted MSI property value a quote is written twice.
  std::string launch_args;
  for (const char c : join_windows_arguments(app_args)) {
    launch_args.push_back(c);
    if (c == '"') launch_args.push_back('"');
  }
  std::string dir = system_dir;
  if (!dir.empty() && dir.back() != '\\') dir.push_back('\\');
  dir.append("msiexec.exe");
  std::string parameters = "/i ";
  parameters.append(quote_windows_argument(package));
  parameters.append(" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"");
  parameters.append(launch_args);
  parameters.push_back('"');
  return {dir, parameters};
}

Result<bool> replace_file_atomically(const std::string& target,
                                     std::span<const std::uint8_t> data) {
  namespace fs = std::filesystem;
  const fs::path path(target);
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0)
    return Error{"the installed program cannot be found: " + std::string(std::strerror(errno))};
  std::string name = ".";
  name.append(path.filename().string()).append(".update-XXXXXX");
  std::string temp = (path.parent_path() / name).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0)
    return Error{"cannot write next to the installed program: " +
                 std::string(std::strerror(errno))};
  auto fail = [&](const std::string& what) -> Result<bool> {
    const std::string reason = std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    return Error{what + ": " + reason};
  };
  size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write the new program");
    }
    written += static_cast<size_t>(n);
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) return fail("cannot set the new program's mode");
  if (::fsync(fd) != 0) return fail("cannot store the new program");
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return Error{"cannot store the new program: " + std::string(std::strerror(errno))};
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    return Error{"cannot replace the installed program: " + reason};
  }
  if (const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace pennix::update
