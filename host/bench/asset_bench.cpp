// Resolves and decodes every packaged file once, the way page loads do, and prints the time.
#include <chrono>
#include <cstdio>
#include <string>

#include "assets/embedded.h"

int main() {
  using clock = std::chrono::steady_clock;
  auto table = pennix::assets::embedded_table();
  if (!table) {
    std::fprintf(stderr, "%s\n", table.error().c_str());
    return 1;
  }
  const size_t rounds = 5;
  // Starts above any real timing, so the first round sets the minimum.
  double best_ms = 1e300;
  size_t bytes = 0, compressed = 0;
  for (size_t r = 0; r < rounds; ++r) {
    // Both sums restart each round, so the printed totals describe one pass over the files and not
    // five.
    bytes = compressed = 0;
    const auto start = clock::now();
    for (size_t i = 0; i < table->size(); ++i) {
      // `at(i)` only supplies the key; going back through `resolve` puts the cost of path clean-up
      // and search into the timing.
      const auto asset = table->resolve(std::string(table->at(i).path));
      if (!asset) return 1;
      auto decoded = pennix::assets::AssetTable::decode(*asset);
      if (!decoded) return 1;
      bytes += decoded->size();
      compressed += asset->compressed.size();
    }
    const double ms = std::chrono::duration<double, std::milli>(clock::now() - start).count();
    // The fastest round counts, since slower ones include cold caches and other work on the
    // machine.
    if (ms < best_ms) best_ms = ms;
  }
  std::printf("assets: %zu files, %zu bytes compressed, %zu bytes decoded\n", table->size(),
              compressed, bytes);
  std::printf("assets: resolve + decode every file once: %.2f ms (best of %zu)\n", best_ms, rounds);
  return 0;
}
