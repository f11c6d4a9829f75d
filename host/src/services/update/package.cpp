/*
 * Recognizes a download by its leading bytes, judges archive entry names, and builds the command
 * lines that start a Windows installer. The two installer functions only return a ShellOpen and
 * start nothing. Both pass the program's arguments through join_windows_arguments, so that each is
 * quoted on its own before it becomes part of the larger command line.
 */
#include "services/update/package.h"

#include <algorithm>

namespace pennix::update {
namespace {

bool starts_with(std::span<const std::uint8_t> data, std::initializer_list<std::uint8_t> magic) {
  if (data.size() < magic.size()) return false;
  return std::equal(magic.begin(), magic.end(), data.begin());
}

}  // namespace

bool safe_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // C:evil
  // Compares whole path parts, so "a/../b" is refused while "a..b" passes. A trailing slash leaves
  // an empty last part, which is accepted because folder entries end that way.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool matches_name(std::string_view base, const std::vector<std::string>& suffixes) {
  for (const auto& s : suffixes) {
    if (s.starts_with(".")) {
      // The name must be longer than the suffix: "setup.exe" matches ".exe", but a file named just
      // ".exe" does not. Case matters.
      if (base.size() > s.size() && base.ends_with(s)) return true;
    } else if (base == s) {
      return true;
    }
  }
  return false;
}

// Data shorter than a signature does not match it, so empty input gives kUnknown.
Kind sniff(std::span<const std::uint8_t> data) {
  if (starts_with(data, {'P', 'K', 3, 4})) return Kind::kZip;
  if (starts_with(data, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return Kind::kMsi;
  if (starts_with(data, {'M', 'Z'})) return Kind::kWindowsExe;
  if (starts_with(data, {0x7F, 'E', 'L', 'F'})) return Kind::kElf;
  return Kind::kUnknown;
}

std::string quote_windows_argument(std::string_view arg) {
  // An empty argument has to be quoted, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
    return std::string(arg);
  std::string out = "\"";
  // Backslashes are held back because their meaning depends on what follows. Before a quote they
  // are doubled and one more escapes the quote; before other characters they stay single. So a\"b
  // becomes "a\\\"b".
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
  // For the argument "a b\" the last backslash is doubled, otherwise it would escape the closing
  // quote.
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
  // The program's own arguments come last, after /ARGS, so installer switches have to stay in
  // front of it.
  std::string parameters = "/P /R /UPDATE /ARGS";
  if (!app_args.empty()) parameters.append(" ").append(join_windows_arguments(app_args));
  return {installer, parameters};
}

ShellOpen msi_install(const std::string& package, const std::vector<std::string>& app_args,
                      const std::string& system_dir) {
  // Inside a quoted MSI property value a quote is written twice.
  std::string launch_args;
  // The doubling is applied to the already joined line: --open "a b" becomes --open ""a b"" inside
  // LAUNCHAPPARGS.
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

}  // namespace pennix::update
