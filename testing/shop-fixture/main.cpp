// kesto-shop-fixture FILE [DOCUMENTS [JOBS [SEED]]]: writes a seeded shop
// database (see shop_fixture.hpp).

#include <cstdio>
#include <string>

#include "shop_fixture.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 5) {
    std::fputs("usage: kesto-shop-fixture FILE [DOCUMENTS [JOBS [SEED]]]\n", stderr);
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
