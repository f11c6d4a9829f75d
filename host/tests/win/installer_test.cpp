/*
 * Exercises the Windows update package code in three stages: finding an installer inside a ZIP
 * archive, writing a download to a temporary folder, and building the command that runs it.
 * `make_zip` builds archives byte by byte in memory, so a test can damage a chosen field or feed
 * the result straight to `find_in_zip` or `write_installer`. The later tests are tables of inputs
 * with the expected file, content or command, where an empty expectation marks a refusal. No
 * installer is started; the tests stop at the file on disk and the command text.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

#include "platform/win/shell.h"
#include "platform/win/utf16.h"
#include "services/update/package.h"
#include "temp_folder.h"

namespace pennix::update {
namespace {

namespace fs = std::filesystem;
using platform::win::path_to_utf8;

// Copies the view's full length, so NUL bytes inside a `std::string` survive; a plain literal ends
// at its first NUL.
Bytes bytes_of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Binary mode keeps line endings as they are on disk, so the result can be compared byte for byte.
// A file that cannot be opened reads as an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A ZIP archive as installers come packed: each entry stored or deflated.
struct ZipEntry {
  // Written as raw bytes into both headers, folders included.
  std::string name;
  std::string data;
  bool deflate = true;
};
// Builds the archive in one pass: each entry's local header and data go to `out` while its
// directory record collects in `directory`, which is appended at the end. Sizes and offsets are
// 32-bit and the entry count 16-bit, so this suits small test archives only.
Bytes make_zip(const std::vector<ZipEntry>& entries) {
  Bytes out, directory;
  // ZIP numbers are little-endian: 0x04034b50 comes out as the bytes 50 4b 03 04, which is "PK"
  // followed by 3 and 4.
  auto put16 = [](Bytes& b, std::uint32_t v) {
    b.push_back(v & 0xff);
    b.push_back((v >> 8) & 0xff);
  };
  auto put32 = [&](Bytes& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
  };
  for (const auto& e : entries) {
    std::string packed = e.data;
    if (e.deflate) {
      z_stream z{};
      // Negative window bits give a raw deflate stream. ZIP entries carry no zlib header or
      // trailer, and a reader would fail on them.
      deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      // `deflateBound` reserves the worst case, so the single `Z_FINISH` call can complete; the
      // buffer is then cut to the bytes really produced.
      packed.resize(deflateBound(&z, e.data.size()));
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.data.data()));
      z.avail_in = static_cast<uInt>(e.data.size());
      z.next_out = reinterpret_cast<Bytef*>(packed.data());
      z.avail_out = static_cast<uInt>(packed.size());
      deflate(&z, Z_FINISH);
      packed.resize(z.total_out);
      deflateEnd(&z);
    }
    // The checksum covers the unpacked data, for stored and deflated entries alike.
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    // Taken before the local header is appended, because the directory record must point at the
    // header's first byte.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t method = e.deflate ? 8 : 0;
    put32(out, 0x04034b50);
    // From here the order and width of the fields are the format itself: version, flags, method,
    // time and date, checksum, packed size, unpacked size, name length, extra length.
    put16(out, 20);
    put16(out, 0);
    put16(out, method);
    put32(out, 0);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(packed.size()));
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), packed.begin(), packed.end());
    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, 0);
    put16(directory, method);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, static_cast<std::uint32_t>(packed.size()));
    put32(directory, static_cast<std::uint32_t>(e.data.size()));
    put16(directory, static_cast<std::uint32_t>(e.name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory.insert(directory.end(), e.name.begin(), e.name.end());
  }
  // The directory's start has to be noted before it is appended; the end record stores this
  // offset.
  const std::uint32_t at = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, at);
  put16(out, 0);
  return out;
}

// The same table as the Linux (libzip) reader's, on the reader Windows builds.
TEST(WindowsZip, TakesTheFirstInstallerAndRefusesUnsafeNames) {
  // A long run of one letter deflates to a small fraction of its size, so the reader has to
  // produce far more bytes than it takes in.
  const std::string big(100000, 'z');
  const auto good = make_zip({{"README.txt", "hi"},
                              {"bin/Pennix_0.2.0_x64-setup.exe", "MZexe" + big},
                              {"Pennix.msi", "msi", false}});
  // Two entries match the suffixes; the .exe is returned because it comes earlier in the archive.
  // Its folder "bin/" is dropped from the name.
  const auto found = find_in_zip(good, {".exe", ".msi"});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->name, "Pennix_0.2.0_x64-setup.exe");
  EXPECT_EQ(std::string(found->data.begin(), found->data.end()), "MZexe" + big);
  EXPECT_EQ(find_in_zip(make_zip({{"Pennix.msi", "msi", false}}), {".exe", ".msi"})->name,
            "Pennix.msi");
  EXPECT_EQ(find_in_zip(good, {"pennix"}).error(), "the update archive holds no installer");
  // The bad name stands before a perfectly good setup.exe, so the error shows that the archive is
  // refused as a whole, not that the entry is skipped.
  for (const char* unsafe :
       {"../pennix", "a/../../pennix", "/etc/pennix", "..\\pennix", "C:pennix"}) {
    const auto r = find_in_zip(make_zip({{unsafe, "x"}, {"setup.exe", "MZ"}}), {".exe"});
    ASSERT_FALSE(r) << unsafe;
    EXPECT_NE(r.error().find("unsafe"), std::string::npos) << unsafe;
  }
  EXPECT_FALSE(find_in_zip(bytes_of("PK\x03\x04 truncated"), {".exe"}));
  // The last argument limits the unpacked size. 2048 equal letters pack to well under 1024 bytes,
  // so a check on the packed size alone would let this through.
  EXPECT_FALSE(find_in_zip(make_zip({{"big.exe", std::string(2048, 'x')}}), {".exe"}, 1024));
  // Damage the installer's bytes: the checksum no longer matches.
  auto damaged = make_zip({{"setup.exe", "MZ-installer-bytes", false}});
  // 30 bytes of local header and 9 of "setup.exe" lead to the data; 4 more reach the "n" of
  // "MZ-installer-bytes", which becomes "N". The entry is stored, so no inflate error can hide the
  // checksum test.
  damaged[30 + 9 + 4] ^= 0x20;
  EXPECT_EQ(find_in_zip(damaged, {".exe"}).error(), "the update archive is damaged");
  // A directory that claims more than the archive holds.
  auto cut = make_zip({{"setup.exe", "MZ"}});
  // The end record closes with a 4-byte directory offset and a 2-byte comment length, so this is
  // the offset's lowest byte. 255 lies past the end of this archive of little more than a hundred
  // bytes.
  cut[cut.size() - 6] = 0xff;
  EXPECT_FALSE(find_in_zip(cut, {".exe"}));
}

TEST(WindowsInstaller, WrittenToAFreshTemporaryFolder) {
  auto a = platform::win::new_temp_folder("pennix-update");
  // Made while the first folder still exists, so the same prefix has to lead to a different name.
  auto b = platform::win::new_temp_folder("pennix-update");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  wchar_t temp[MAX_PATH + 2];
  // The returned length leaves out the terminating NUL, which is why the string below is built
  // from exactly `n` characters.
  const DWORD n = GetTempPathW(MAX_PATH + 2, temp);
  for (const fs::path& p : {*a, *b}) {
    EXPECT_TRUE(fs::is_directory(p));
    EXPECT_TRUE(fs::is_empty(p));
    // `GetTempPathW` ends its path with a backslash; `parent_path` strips it, so both sides have
    // the same form.
    EXPECT_EQ(p.parent_path(), fs::path(std::wstring(temp, n)).parent_path());
    fs::remove_all(p);
  }

  struct Case {
    const char* what;
    Bytes download;
    const wchar_t* file;  // nullptr: refused
    std::string content;
  };
  // Eight leading bytes and "-msi" make the length of 12.
  const std::string msi_magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1-msi", 12);
  // A bare download gets a fixed name chosen by its leading bytes, while a zipped one keeps its
  // entry's name without the folder. "pkg/Pennix é.msi" is read as UTF-8 although `make_zip`
  // leaves the flags at zero.
  const Case cases[] = {
      {"an executable", bytes_of("MZ-installer"), L"pennix-setup.exe", "MZ-installer"},
      {"an MSI package", bytes_of(msi_magic), L"pennix.msi", msi_magic},
      {"an archive with an installer",
       make_zip({{"notes.txt", "n"}, {"Pennix_0.2.0_x64-setup.exe", "MZ-zipped"}}),
       L"Pennix_0.2.0_x64-setup.exe", "MZ-zipped"},
      {"an archive with an MSI", make_zip({{"pkg/Pennix \xC3\xA9.msi", msi_magic, false}}),
       L"Pennix \u00E9.msi", msi_magic},
      {"a web page", bytes_of("<html>"), nullptr, ""},
      {"an archive without an installer", make_zip({{"notes.txt", "n"}}), nullptr, ""},
      {"nothing", Bytes{}, nullptr, ""},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so the emptiness check after a refusal cannot see files of an
    // earlier case.
    platform::win::TempFolder folder;
    auto written = platform::win::write_installer(c.download, folder.path);
    if (!c.file) {
      EXPECT_FALSE(written) << c.what;
      EXPECT_TRUE(fs::is_empty(folder.path)) << c.what << ": nothing is written";
      continue;
    }
    ASSERT_TRUE(written) << c.what << ": " << written.error();
    EXPECT_EQ(*written, folder.path / c.file) << c.what;
    EXPECT_EQ(read(*written), c.content) << c.what;
  }
}

TEST(WindowsInstaller, CommandLines) {
  // Passed in rather than looked up, so the expected msiexec path does not depend on the machine.
  const fs::path system = LR"(C:\Windows\system32)";
  // The space forces quoting, which is where the two installer kinds differ.
  const std::vector<std::string> app_args = {"pennix://auth/callback?code=a b"};
  struct Case {
    fs::path installer;
    std::string file;
    std::string parameters;  // "" = refused
  };
  // An .exe is run directly, whatever the case of its extension, and an .msi through msiexec. In
  // the MSI line the outer quotes delimit the property value and each doubled quote inside stands
  // for one, so LAUNCHAPPARGS becomes the address in a single pair of quotes.
  const Case cases[] = {
      {L"C:\\Users\\Zo\u00E9\\AppData\\Local\\Temp\\pennix-update-1\\setup.exe",
       "C:\\Users\\Zo\xC3\xA9\\AppData\\Local\\Temp\\pennix-update-1\\setup.exe",
       R"(/P /R /UPDATE /ARGS "pennix://auth/callback?code=a b")"},
      {LR"(C:\Temp\SETUP.EXE)", R"(C:\Temp\SETUP.EXE)",
       R"(/P /R /UPDATE /ARGS "pennix://auth/callback?code=a b")"},
      {LR"(C:\Temp\x y\Pennix.msi)", R"(C:\Windows\system32\msiexec.exe)",
       R"(/i "C:\Temp\x y\Pennix.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="""pennix://auth/callback?code=a b""")"},
      {LR"(C:\Temp\notes.txt)", "", ""},
  };
  for (const auto& c : cases) {
    auto command = platform::win::installer_command(c.installer, app_args, system);
    if (c.parameters.empty()) {
      EXPECT_FALSE(command) << path_to_utf8(c.installer);
      continue;
    }
    ASSERT_TRUE(command) << command.error();
    EXPECT_EQ(command->file, c.file);
    EXPECT_EQ(command->parameters, c.parameters);
  }
  // The real lookup this time: the folder it reports must hold the msiexec.exe that MSI commands
  // name.
  auto system_folder = platform::win::system_folder();
  ASSERT_TRUE(system_folder);
  EXPECT_TRUE(fs::exists(*system_folder / L"msiexec.exe")) << path_to_utf8(*system_folder);
}

}  // namespace
}  // namespace pennix::update
