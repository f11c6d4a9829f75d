// ZIP archives through libzip, read in memory.
#include <zip.h>

#include <memory>

#include "services/update/package.h"

namespace pennix::update {

Result<Packed> find_in_zip(std::span<const std::uint8_t> archive,
                           const std::vector<std::string>& suffixes, std::uint64_t max_size) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 means libzip neither copies nor frees the buffer, so archive must stay valid while the
  // ZIP is open.
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  if (!source) return Error{"the update archive cannot be read"};
  // zip_discard closes the archive without writing changes. ZIP_CHECKCONS adds consistency checks
  // that make opening a contradictory archive fail.
  std::unique_ptr<zip_t, decltype(&zip_discard)> zip(
      zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error), &zip_discard);
  if (!zip) {
    // Only a successful open takes over the source; after a failure it still belongs to this
    // function.
    zip_source_free(source);
    zip_error_fini(&error);
    return Error{"the update archive is not a valid ZIP file"};
  }
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  zip_int64_t chosen = -1;
  // The loop runs on after a match, so a bad name anywhere refuses the archive, even behind the
  // chosen entry.
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!raw || !safe_entry_name(raw)) return Error{"the update archive holds an unsafe file name"};
    const std::string_view name(raw);
    if (name.ends_with("/")) continue;  // folder
    // Without a slash rfind gives npos, and adding 1 wraps to 0, which keeps the whole name.
    const std::string_view base = name.substr(name.rfind('/') + 1);
    if (chosen < 0 && matches_name(base, suffixes)) chosen = i;
  }
  if (chosen < 0) return Error{"the update archive holds no installer"};
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(chosen), 0, &st) != 0 ||
      !(st.valid & ZIP_STAT_SIZE))
    return Error{"the update archive cannot be read"};
  // Checked before the buffer is sized, so a huge declared size does not lead to a huge
  // allocation.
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
    // Reading 0 bytes before the declared size is reached means the entry is shorter than it
    // claims, and without this check the loop would not end.
    if (n <= 0) return Error{"the update archive is damaged"};
    got += n;
  }
  return out;
}

}  // namespace pennix::update
