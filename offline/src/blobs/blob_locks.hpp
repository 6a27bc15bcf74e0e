#pragma once
// Calls on one attachment id take turns: a put, a delete or a read of an
// id changes or reads its row and its file together, so no other call sees
// the row without its file or the file without its row. Calls on other ids
// go on at the same time. A call holds one id at a time, and never while
// it holds a database connection.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kesto::offline::blobs {

class BlobIdLock {
 public:
  BlobIdLock(const std::filesystem::path& database_path, std::string_view id);
  BlobIdLock(const BlobIdLock&) = delete;
  BlobIdLock& operator=(const BlobIdLock&) = delete;
  ~BlobIdLock();

  struct Entry;

 private:
  std::string key_;
  std::shared_ptr<Entry> entry_;
  std::unique_lock<std::mutex> held_;
};

}  // namespace kesto::offline::blobs
