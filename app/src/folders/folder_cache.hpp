#pragma once
// A folder path filled once and never replaced, read from any thread
// without a lock.

#include <atomic>
#include <filesystem>
#include <optional>

namespace kesto::app {

class FolderCache {
 public:
  FolderCache() = default;
  FolderCache(const FolderCache&) = delete;
  FolderCache& operator=(const FolderCache&) = delete;
  ~FolderCache() { delete path_.load(std::memory_order_acquire); }

  std::optional<std::filesystem::path> get() const {
    const auto* path = path_.load(std::memory_order_acquire);
    if (path == nullptr) return std::nullopt;
    return *path;
  }

  // Keeps `path` unless another thread filled the cache first.
  void fill(const std::filesystem::path& path) {
    auto* candidate = new std::filesystem::path(path);
    const std::filesystem::path* expected = nullptr;
    if (!path_.compare_exchange_strong(expected, candidate, std::memory_order_acq_rel)) delete candidate;
  }

 private:
  std::atomic<const std::filesystem::path*> path_{nullptr};
};

}  // namespace kesto::app
