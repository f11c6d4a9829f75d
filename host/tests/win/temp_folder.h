// A temporary folder for one Windows test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win/shell.h"

namespace pennix::platform::win {

struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    auto made = new_temp_folder("pennix-test");
    EXPECT_TRUE(made) << (made ? "" : made.error());
    if (made) path = *made;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

}  // namespace pennix::platform::win
