// Build step: packs the built interface folder into the asset blob linked into `pennix`.
// Usage: pack_assets [--coding brotli|zlib] <folder> <output blob>   (Brotli unless told)
#include <cstdio>
#include <fstream>
#include <string_view>

#include "assets/pack.h"

int main(int argc, char** argv) {
  auto coding = pennix::Result<pennix::assets::Coding>(pennix::assets::Coding::brotli);
  if (argc == 5 && std::string_view(argv[1]) == "--coding") {
    coding = pennix::assets::coding_named(argv[2]);
    // Five arguments become three, with the folder at argv[1] and the output at argv[2], so the
    // rest serves both forms.
    argv += 2, argc -= 2;
  }
  // An unknown coding name also ends here, with exit code 2; later failures exit with 1.
  if (argc != 3 || !coding) {
    std::fprintf(stderr, "usage: pack_assets [--coding brotli|zlib] <folder> <output>\n");
    return 2;
  }
  auto files = pennix::assets::read_folder(argv[1]);
  if (!files) {
    std::fprintf(stderr, "pack_assets: %s\n", files.error().c_str());
    return 1;
  }
  auto blob = pennix::assets::pack(*files, *coding);
  if (!blob) {
    std::fprintf(stderr, "pack_assets: %s\n", blob.error().c_str());
    return 1;
  }
  // The blob goes to a neighbouring name first, so a failed write leaves an existing output as it
  // was.
  const std::string tmp = std::string(argv[2]) + ".tmp";
  {
    // The inner scope closes the stream, writing out what it still buffers, before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(blob->data()), static_cast<long>(blob->size()));
    if (!out) {
      std::fprintf(stderr, "pack_assets: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "pack_assets: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("pack_assets: %zu files, %zu bytes\n", files->size(), blob->size());
  return 0;
}
