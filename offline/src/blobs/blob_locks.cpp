/*
 * Keeps a process-wide table with one mutex per database and attachment id, made by the first call
 * that wants it and erased by the last one to leave.
 */
#include "blobs/blob_locks.hpp"

#include <unordered_map>

#include "kesto/offline/db/names.hpp"

namespace kesto::offline::blobs {

struct BlobIdLock::Entry {
  std::mutex mutex;
  std::size_t users = 0;  // holders and waiters
};

namespace {

struct Table {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<BlobIdLock::Entry>> entries;
};

Table& table() {
  static Table instance;
  return instance;
}

}  // namespace

BlobIdLock::BlobIdLock(const std::filesystem::path& database_path, std::string_view id) {
  key_ = db::database_registry_key(database_path).string();
  key_.push_back('\0');
  key_.append(id);
  {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto& entry = t.entries[key_];
    if (!entry) entry = std::make_shared<Entry>();
    ++entry->users;
    entry_ = entry;
  }
  // The wait starts only after the table's mutex is released, so it does not hold up calls on
  // other ids.
  held_ = std::unique_lock(entry_->mutex);
}

BlobIdLock::~BlobIdLock() {
  held_.unlock();
  auto& t = table();
  std::lock_guard lock(t.mutex);
  if (--entry_->users == 0) t.entries.erase(key_);
}

}  // namespace kesto::offline::blobs
