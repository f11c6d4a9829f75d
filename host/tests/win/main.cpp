// The Windows test program. Started as "--echo-arguments <file> ...", it is the child of the
// process tests instead: it writes the arguments it received (as the host reads them, through
// the UTF-16 command line) to <file>, one per line, and ends.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/win/shell.h"
#include "platform/win/utf16.h"

int main(int argc, char** argv) {
  const auto args = pennix::platform::win::arguments();
  if (args.size() >= 3 && args[1] == "--echo-arguments") {
    auto file = pennix::platform::win::path_from_utf8(args[2]);
    if (!file) return 3;
    std::ofstream out(*file, std::ios::binary);
    for (size_t i = 3; i < args.size(); ++i) out << args[i] << '\n';
    return out ? 0 : 4;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
