/*
 * Reads the process's arguments, opens addresses through the shell, and turns the bytes of an
 * update into a running installer. start_installer drives the update in a fixed order: a fresh
 * temporary folder, the installer file in it, the system folder, the command line, the launch; the
 * first failure ends the chain. write_installer and installer_command are linked by the file
 * extension: the first picks it from the content, the second picks the install command from it.
 * Text is UTF-8 at the interface and converted to UTF-16 just before a Windows call.
 */
#include "platform/win/shell.h"

#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>

#include <fstream>
#include <random>

#include "platform/win/utf16.h"

namespace pennix::platform::win {
namespace {

Result<std::monostate> shell_execute(const std::wstring& file, const std::wstring* parameters) {
  const auto rc = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", file.c_str(), parameters ? parameters->c_str() : nullptr,
                    nullptr, SW_SHOWNORMAL));
  // ShellExecuteW returns a number dressed as a handle: values above 32 mean success, and it must
  // not be closed.
  if (rc <= 32)
    return Error{"the shell cannot open it: " + error_text(static_cast<DWORD>(GetLastError()))};
  return std::monostate{};
}

Result<std::monostate> write_all(const std::filesystem::path& path,
                                 std::span<const std::uint8_t> data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // Closing flushes what is still buffered, so a full disk may show only here; the stream is
  // therefore tested after the close, not after the write.
  out.close();
  if (!out) return Error{"cannot write " + path_to_utf8(path)};
  return std::monostate{};
}

}  // namespace

std::vector<std::string> arguments() {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return out;
  for (int i = 0; i < count; ++i) {
    auto a = to_utf8(argv[i]);
    // An argument that is not valid UTF-16 becomes an empty string instead of being skipped, so
    // the later ones keep their positions.
    out.push_back(a ? std::move(*a) : std::string());
  }
  // The argument array and its strings are one block, so a single free releases them all, after
  // the last copy.
  LocalFree(argv);
  return out;
}

Result<std::monostate> open_with_shell(std::string_view address) {
  auto wide = to_utf16(address);
  if (!wide) return Error{"open-external: " + wide.error()};
  auto opened = shell_execute(*wide, nullptr);
  if (!opened) return Error{"open-external: " + opened.error()};
  return opened;
}

Result<std::filesystem::path> new_temp_folder(std::string_view prefix) {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  // The result is the length without the null, or the needed size when the buffer is too small.
  // With 262 characters of room, 261 is the longest path that fits.
  if (n == 0 || n > MAX_PATH + 1)
    return Error{"the temporary folder cannot be found: " + error_text(GetLastError())};
  const std::filesystem::path temp(std::wstring(buffer, n));
  auto wide_prefix = to_utf16(prefix);
  if (!wide_prefix) return Error{wide_prefix.error()};
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path folder =
        temp / (*wide_prefix + L"-" + std::to_wstring(random()) + std::to_wstring(random()));
    // Creating fails if the name exists, so success proves that this call made the folder and that
    // it is empty. Only a taken name is worth another try; other errors return at once.
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      return Error{"cannot create a temporary folder: " + error_text(GetLastError())};
  }
  return Error{"cannot create a temporary folder: every name was taken"};
}

Result<std::filesystem::path> system_folder() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT n = GetSystemDirectoryW(buffer, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH)
    return Error{"the system folder cannot be found: " + error_text(GetLastError())};
  return std::filesystem::path(std::wstring(buffer, n));
}

Result<std::filesystem::path> write_installer(std::span<const std::uint8_t> verified,
                                              const std::filesystem::path& folder) {
  std::filesystem::path target;
  switch (update::sniff(verified)) {
    case update::Kind::kZip: {
      auto packed = update::find_in_zip(verified, {".exe", ".msi"});
      if (!packed) return Error{packed.error()};
      auto name = path_from_utf8(packed->name);
      if (!name) return Error{"the installer's name in the update archive: " + name.error()};
      target = folder / *name;
      if (auto ok = write_all(target, packed->data); !ok) return Error{ok.error()};
      return target;
    }
    case update::Kind::kWindowsExe:
      target = folder / L"pennix-setup.exe";
      break;
    case update::Kind::kMsi:
      target = folder / L"pennix.msi";
      break;
    default:
      return Error{"the update is not an installer (invalid format)"};
  }
  if (auto ok = write_all(target, verified); !ok) return Error{ok.error()};
  return target;
}

Result<update::ShellOpen> installer_command(const std::filesystem::path& installer,
                                            const std::vector<std::string>& app_args,
                                            const std::filesystem::path& system_dir) {
  std::wstring extension = installer.extension().native();
  // Lower case makes "Setup.EXE" match ".exe"; names from a ZIP archive may come in either case.
  for (auto& c : extension) c = static_cast<wchar_t>(towlower(c));
  const std::string path = path_to_utf8(installer);
  if (extension == L".exe") return update::nsis_install(path, app_args);
  if (extension == L".msi") return update::msi_install(path, app_args, path_to_utf8(system_dir));
  return Error{"not an installer: " + path};
}

// Unlike open_with_shell, this passes a parameter string even when it is empty.
Result<std::monostate> shell_open(const update::ShellOpen& command) {
  auto file = to_utf16(command.file);
  auto parameters = to_utf16(command.parameters);
  if (!file || !parameters) return Error{"the installer's command line is not valid UTF-8"};
  return shell_execute(*file, &*parameters);
}

// The folder is left in place on success, because the installer just started runs from it.
Result<std::monostate> start_installer(std::span<const std::uint8_t> verified,
                                       const std::vector<std::string>& app_args) {
  auto folder = new_temp_folder("pennix-update");
  if (!folder) return Error{folder.error()};
  auto installer = write_installer(verified, *folder);
  if (!installer) return Error{installer.error()};
  auto system = system_folder();
  if (!system) return Error{system.error()};
  auto command = installer_command(*installer, app_args, *system);
  if (!command) return Error{command.error()};
  return shell_open(*command);
}

}  // namespace pennix::platform::win
