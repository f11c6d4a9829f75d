// The one POSIX call the shared host tests use, for the Windows build of them.
#pragma once

#ifdef __cplusplus
#include <direct.h>

#include <cerrno>
#include <cstring>
#include <random>

inline char* mkdtemp(char* templ) {
  const size_t n = std::strlen(templ);
  if (n < 6 || std::strcmp(templ + n - 6, "XXXXXX") != 0) return nullptr;
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = n - 6; i < n; ++i) templ[i] = kChars[random() % (sizeof(kChars) - 1)];
    if (_mkdir(templ) == 0) return templ;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}
#endif
