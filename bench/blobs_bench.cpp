// Storing and reading attachments against writing and reading the same bytes
// as a plain file (flushed to disk like the store's), in the same run.
// Compare the MB/s figures of each pair; peak_heap_MB is the most heap the
// operation held at once above what was allocated before it (payload text
// and decoded bytes included; SQLite's own page cache is not counted).

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "kesto/core/bytes.hpp"
#include "kesto/offline/blobs/blob_store.hpp"
#include "kesto/offline/db/base64.hpp"

namespace {

namespace fs = std::filesystem;
namespace blobs = kesto::offline::blobs;

// Heap accounting through the global allocation functions.
std::atomic<std::size_t> heap_in_use{0};
std::atomic<std::size_t> heap_peak{0};

void* counted_allocation(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  const std::size_t now = heap_in_use += malloc_usable_size(block);
  std::size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return block;
}

void counted_release(void* block) noexcept {
  if (block == nullptr) return;
  heap_in_use -= malloc_usable_size(block);
  std::free(block);
}

// Tracks the peak above the heap in use when it starts.
class PeakHeap {
 public:
  void start() {
    base_ = heap_in_use.load();
    heap_peak = base_;
  }
  void stop() { max_ = std::max(max_, heap_peak.load() - base_); }
  double megabytes() const { return static_cast<double>(max_) / 1e6; }

 private:
  std::size_t base_ = 0;
  std::size_t max_ = 0;
};

std::string random_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::mt19937_64 random(42);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + i, &word, 8);
  }
  return bytes;
}

class Workspace {
 public:
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "kesto-blobs-bench-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() { fs::remove_all(root_); }
  fs::path database() const { return root_ / "config" / "kesto_web_bench.db"; }
  fs::path data() const { return root_ / "data"; }
  fs::path plain_file() const { return root_ / "plain.bin"; }

 private:
  fs::path root_;
};

blobs::NativeBlobPutInput attachment(const std::string& bytes) {
  blobs::NativeBlobPutInput input;
  input.id = "2f1c7a9e-0b1d-4c1e-9d7a-3b8f0c6d5e4a::invoice_image";
  input.job_client_uuid = "2f1c7a9e-0b1d-4c1e-9d7a-3b8f0c6d5e4a";
  input.field = "invoice_image";
  input.mime_type = "image/jpeg";
  input.data_base64 = kesto::offline::db::base64_encode(kesto::core::text_bytes(bytes));
  input.created_at = 1700000000000;
  return input;
}

void report(benchmark::State& state, const PeakHeap& peak) {
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1'000'000);
  state.counters["peak_heap_MB"] = peak.megabytes();
}

void BM_BlobPut(benchmark::State& state) {
  const std::string bytes = random_bytes(static_cast<std::size_t>(state.range(0)) * 1'000'000);
  const auto input = attachment(bytes);
  Workspace workspace;
  PeakHeap peak;
  for (auto _ : state) {
    peak.start();
    auto stored = blobs::put_blob(workspace.database(), workspace.data(), "bench_shop", input);
    peak.stop();
    if (!stored) state.SkipWithError(stored.error().c_str());
    benchmark::DoNotOptimize(stored);
  }
  report(state, peak);
}

void BM_PlainFileWrite(benchmark::State& state) {
  const std::string bytes = random_bytes(static_cast<std::size_t>(state.range(0)) * 1'000'000);
  Workspace workspace;
  PeakHeap peak;
  for (auto _ : state) {
    peak.start();
    const int fd = ::open(workspace.plain_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                         ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    peak.stop();
    if (!written) state.SkipWithError("plain write failed");
  }
  report(state, peak);
}

void BM_BlobGet(benchmark::State& state) {
  const std::string bytes = random_bytes(static_cast<std::size_t>(state.range(0)) * 1'000'000);
  Workspace workspace;
  const auto stored = blobs::put_blob(workspace.database(), workspace.data(), "bench_shop", attachment(bytes));
  if (!stored) {
    state.SkipWithError(stored.error().c_str());
    return;
  }
  PeakHeap peak;
  for (auto _ : state) {
    peak.start();
    // the command's whole answer: the attachment, its Base64 and the object
    auto file = blobs::get_blob(workspace.database(), workspace.data(), stored->id);
    if (!file || !*file) {
      state.SkipWithError("blob_get failed");
      break;
    }
    auto answer = blobs::to_json(std::move(**file));
    peak.stop();
    benchmark::DoNotOptimize(answer);
  }
  report(state, peak);
}

void BM_PlainFileRead(benchmark::State& state) {
  const std::string bytes = random_bytes(static_cast<std::size_t>(state.range(0)) * 1'000'000);
  Workspace workspace;
  std::ofstream(workspace.plain_file(), std::ios::binary) << bytes;
  PeakHeap peak;
  for (auto _ : state) {
    peak.start();
    const int fd = ::open(workspace.plain_file().c_str(), O_RDONLY | O_CLOEXEC);
    std::string content(bytes.size(), '\0');
    const bool read = fd >= 0 && ::read(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    if (fd >= 0) ::close(fd);
    if (!read) state.SkipWithError("plain read failed");
    peak.stop();
    benchmark::DoNotOptimize(content);
  }
  report(state, peak);
}

constexpr auto kMegabytes = {1, 10, 50};

void sizes(benchmark::internal::Benchmark* bench) {
  for (const int megabytes : kMegabytes) bench->Arg(megabytes);
  bench->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_BlobPut)->Apply(sizes);
BENCHMARK(BM_PlainFileWrite)->Apply(sizes);
BENCHMARK(BM_BlobGet)->Apply(sizes);
BENCHMARK(BM_PlainFileRead)->Apply(sizes);

}  // namespace

void* operator new(std::size_t size) { return counted_allocation(size); }
void* operator new[](std::size_t size) { return counted_allocation(size); }
void operator delete(void* block) noexcept { counted_release(block); }
void operator delete[](void* block) noexcept { counted_release(block); }
void operator delete(void* block, std::size_t) noexcept { counted_release(block); }
void operator delete[](void* block, std::size_t) noexcept { counted_release(block); }

BENCHMARK_MAIN();
