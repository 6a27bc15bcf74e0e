// kesto-shop-fixture FILE [DOCUMENTS [JOBS [SEED]]]: writes a seeded shop
// database (see shop_fixture.hpp).

#include <cstdio>
#include <string>
#include <string_view>

#include "shop_fixture.hpp"

namespace {

constexpr const char* kUsage =
    "usage: kesto-shop-fixture FILE [DOCUMENTS [JOBS [SEED]]]\n"
    "Writes a seeded shop database to FILE: DOCUMENTS documents, JOBS outbox jobs,\n"
    "generated from SEED (non-negative integers).\n";

}  // namespace

int main(int argc, char** argv) {
  // Options are looked at before anything is written: a mistyped option never
  // becomes the name of a database file.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.starts_with('-')) {
      std::fprintf(stderr, "kesto-shop-fixture: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (argc < 2 || argc > 5) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  kesto::testing::ShopFixtureOptions options;
  try {
    if (argc > 2) options.documents = std::stoul(argv[2]);
    if (argc > 3) options.jobs = std::stoul(argv[3]);
    if (argc > 4) options.seed = std::stoull(argv[4]);
  } catch (const std::exception&) {
    std::fputs("kesto-shop-fixture: counts and seed are non-negative integers\n", stderr);
    return 2;
  }
  if (auto written = kesto::testing::write_shop_fixture(argv[1], options); !written) {
    std::fprintf(stderr, "kesto-shop-fixture: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
