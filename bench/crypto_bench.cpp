// PBKDF2-HMAC-SHA256 per iteration, ours against OpenSSL's in the same run:
// compare the two time-per-iteration figures (items are iterations).

#include <openssl/evp.h>

#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "kesto/core/bytes.hpp"
#include "kesto/core/pbkdf2.hpp"
#include "kesto/core/sha256.hpp"

namespace {

constexpr std::string_view password = "correct horse battery staple";
constexpr std::string_view salt = "kesto-vault-salt-0123456789abcdef";

void BM_Pbkdf2Kesto(benchmark::State& state) {
  const auto iterations = static_cast<std::uint32_t>(state.range(0));
  const auto key_length = static_cast<std::size_t>(state.range(1));
  for (auto _ : state) {
    auto key = kesto::core::pbkdf2_hmac_sha256(kesto::core::text_bytes(password), kesto::core::text_bytes(salt),
                                               iterations, key_length);
    benchmark::DoNotOptimize(key);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * ((state.range(1) + 31) / 32));
  state.SetLabel(kesto::core::sha256_uses_hardware() ? "SHA instructions" : "portable");
}

void BM_Pbkdf2OpenSsl(benchmark::State& state) {
  const auto iterations = static_cast<int>(state.range(0));
  const auto key_length = static_cast<std::size_t>(state.range(1));
  std::vector<unsigned char> key(key_length);
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                      EVP_sha256(), static_cast<int>(key_length), key.data());
    benchmark::DoNotOptimize(key.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * ((state.range(1) + 31) / 32));
}

void BM_Sha256Kesto(benchmark::State& state) {
  const std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5a);
  for (auto _ : state) benchmark::DoNotOptimize(kesto::core::sha256_digest(data));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Sha256OpenSsl(benchmark::State& state) {
  const std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5a);
  unsigned char digest[32];
  for (auto _ : state) {
    unsigned length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_Pbkdf2Kesto)->Args({100000, 32})->Args({10000, 64})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pbkdf2OpenSsl)->Args({100000, 32})->Args({10000, 64})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256Kesto)->Arg(64)->Arg(4096);
BENCHMARK(BM_Sha256OpenSsl)->Arg(64)->Arg(4096);

BENCHMARK_MAIN();
