/*
 * Keeps the content of simulated files in memory and passes their changes to the real files at a
 * sync. Writes and truncations alter a FileImage shared by all handles on a path and queue up in
 * its unsynced list, which a sync replays on the real file. These three operations are counted,
 * and the one that reaches the limit cuts the power and fails, as do those after it. The callbacks
 * find the shared state through one global pointer and guard it with its mutex. After a cut, the
 * connections must be closed before reboot() writes the survivors out.
 */
#include "power_cut_vfs.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace kesto::offline::testing {
namespace {

// One change not yet synced: a write of `data` at `offset`, or a
// truncation to `offset` bytes.
struct Change {
  bool truncate = false;
  sqlite3_int64 offset = 0;
  std::string data;
};

// What one file holds: its content as the running machine sees it, and the
// changes since its last sync.
struct FileImage {
  // Connections to the same path share this, so they see each other's unsynced writes, as they
  // would through an operating system's cache.
  std::string content;
  // Kept in the order made, because a later change may overlap an earlier one.
  std::vector<Change> unsynced;
};

void change_content(std::string& content, const Change& change) {
  const auto offset = static_cast<std::size_t>(change.offset);
  if (change.truncate) {
    content.resize(offset);
    return;
  }
  // A write past the end fills the gap with zeros: 4 bytes at offset 20 of a 10-byte file make it
  // 24 bytes long, with bytes 10 to 19 zero.
  if (content.size() < offset + change.data.size()) content.resize(offset + change.data.size(), '\0');
  std::memcpy(content.data() + offset, change.data.data(), change.data.size());
}

}  // namespace

struct PowerCutVfs::State {
  sqlite3_vfs vfs{};
  sqlite3_vfs* real = nullptr;
  mutable std::mutex mutex;
  std::map<std::string, std::shared_ptr<FileImage>> files;
  std::uint64_t operations = 0;
  // The maximum means that no cut is planned.
  std::uint64_t cut_at = std::numeric_limits<std::uint64_t>::max();
  Survivors survivors = Survivors::none;
  std::mt19937_64 random;
  bool dead = false;
  // The unsynced changes that reached the disk anyway, by file, written
  // out at the reboot (once no connection holds the files any more).
  std::vector<std::pair<std::string, std::vector<Change>>> survived;

  // The caller must hold the mutex. Each file's queue is emptied here, so a later sync has nothing
  // left to store.
  void power_off() {
    dead = true;
    for (auto& [path, image] : files) {
      std::vector<Change> kept;
      for (auto& change : image->unsynced) {
        // A kept change stays in its original order relative to the others. The files are visited
        // in path order, so the same seed and the same changes give the same survivors.
        if (survivors == Survivors::random_part && random() % 2 == 0) kept.push_back(std::move(change));
      }
      image->unsynced.clear();
      if (!kept.empty()) survived.emplace_back(path, std::move(kept));
    }
  }
};

namespace {

PowerCutVfs::State* g_state = nullptr;

// The file object SQLite allocates for the VFS: this header, then the real
// VFS's own file object.
struct ShimFile {
  // Must stay the first member: SQLite hands back a pointer to it, which shim() casts to the whole
  // object.
  sqlite3_file base;
  std::shared_ptr<FileImage> image;  // null for files that pass straight through
  std::string path;
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(this) + real_offset()); }
  // Rounds the header up to a multiple of 16 so that the real VFS's object behind it is aligned: a
  // size of 56 becomes 64.
  static constexpr std::size_t real_offset() { return (sizeof(ShimFile) + 15) / 16 * 16; }
};

ShimFile* shim(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file); }

// Puts the changes on the real file (the disk), in order.
int store(ShimFile* file, const std::vector<Change>& changes) {
  sqlite3_file* real = file->real();
  for (const auto& change : changes) {
    const int rc = change.truncate ? real->pMethods->xTruncate(real, change.offset)
                                   : real->pMethods->xWrite(real, change.data.data(),
                                                            static_cast<int>(change.data.size()), change.offset);
    // Changes before the failing one are already on the real file. shim_sync() then keeps its
    // list, so the next sync replays it from the start.
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// The disk content behind an image: what its last sync left.
std::string disk_content(sqlite3_file* real) {
  sqlite3_int64 size = 0;
  if (real->pMethods->xFileSize(real, &size) != SQLITE_OK) return {};
  std::string content(static_cast<std::size_t>(size), '\0');
  if (size > 0) (void)real->pMethods->xRead(real, content.data(), static_cast<int>(size), 0);
  return content;
}

// Counts one operation; true when the power goes with it (or went before).
bool power_goes(PowerCutVfs::State& state) {
  if (state.dead) return true;
  // The operation that reaches cut_at is itself lost. Once the power is gone the count stands
  // still.
  if (++state.operations < state.cut_at) return false;
  state.power_off();
  return true;
}

int shim_close(sqlite3_file* file) {
  ShimFile* self = shim(file);
  sqlite3_file* real = self->real();
  const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
  // SQLite owns the memory and shim_open() built the object in it with placement new, so the
  // destructor has to be called by hand. The image lives on in the state's map, with its unsynced
  // changes.
  self->~ShimFile();
  return rc;
}

int shim_read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  ShimFile* self = shim(file);
  if (!self->image) return self->real()->pMethods->xRead(self->real(), out, amount, offset);
  // Reads are not counted and still work after a cut, from the image.
  std::lock_guard lock(g_state->mutex);
  const std::string& content = self->image->content;
  const auto start = static_cast<std::size_t>(offset);
  const std::size_t available = start < content.size() ? std::min<std::size_t>(amount, content.size() - start) : 0;
  if (available > 0) std::memcpy(out, content.data() + start, available);
  // SQLite requires the unread rest of the buffer to be zeroed on a short read. Reading 50 bytes
  // at offset 80 of a 100-byte file copies 20 and clears 30.
  if (available < static_cast<std::size_t>(amount)) {
    std::memset(static_cast<char*>(out) + available, 0, static_cast<std::size_t>(amount) - available);
    return SQLITE_IOERR_SHORT_READ;
  }
  return SQLITE_OK;
}

int shim_write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  ShimFile* self = shim(file);
  if (!self->image) return self->real()->pMethods->xWrite(self->real(), data, amount, offset);
  std::lock_guard lock(g_state->mutex);
  // Checked before the image is touched, so the operation that meets the cut leaves no trace.
  if (power_goes(*g_state)) return SQLITE_IOERR_WRITE;
  Change change{false, offset, std::string(static_cast<const char*>(data), static_cast<std::size_t>(amount))};
  // Must come before the move below, which empties the change's data.
  change_content(self->image->content, change);
  self->image->unsynced.push_back(std::move(change));
  return SQLITE_OK;
}

int shim_truncate(sqlite3_file* file, sqlite3_int64 size) {
  ShimFile* self = shim(file);
  if (!self->image) return self->real()->pMethods->xTruncate(self->real(), size);
  std::lock_guard lock(g_state->mutex);
  if (power_goes(*g_state)) return SQLITE_IOERR_TRUNCATE;
  Change change{true, size, {}};
  change_content(self->image->content, change);
  self->image->unsynced.push_back(std::move(change));
  return SQLITE_OK;
}

// A sync makes the file's changes durable: the disk gets the content.
int shim_sync(sqlite3_file* file, int flags) {
  ShimFile* self = shim(file);
  if (!self->image) return self->real()->pMethods->xSync(self->real(), flags);
  std::lock_guard lock(g_state->mutex);
  // A sync counts even when nothing is waiting. If the cut falls here, the queue is not stored,
  // apart from what power_off() lets survive.
  if (power_goes(*g_state)) return SQLITE_IOERR_FSYNC;
  if (self->image->unsynced.empty()) return SQLITE_OK;
  // The real file plays the disk, so writing to it is enough, and the real xSync is not called for
  // simulated files.
  if (const int rc = store(self, self->image->unsynced); rc != SQLITE_OK) return rc;
  self->image->unsynced.clear();
  return SQLITE_OK;
}

int shim_file_size(sqlite3_file* file, sqlite3_int64* size) {
  ShimFile* self = shim(file);
  if (!self->image) return self->real()->pMethods->xFileSize(self->real(), size);
  // The real file can have another size until the next sync, so the size must come from the image.
  std::lock_guard lock(g_state->mutex);
  *size = static_cast<sqlite3_int64>(self->image->content.size());
  return SQLITE_OK;
}

// Locks are taken on the real file even for simulated ones, so connections still exclude each
// other. They keep working after a cut.
int shim_lock(sqlite3_file* file, int level) { return shim(file)->real()->pMethods->xLock(shim(file)->real(), level); }
int shim_unlock(sqlite3_file* file, int level) {
  return shim(file)->real()->pMethods->xUnlock(shim(file)->real(), level);
}
int shim_check_reserved(sqlite3_file* file, int* out) {
  return shim(file)->real()->pMethods->xCheckReservedLock(shim(file)->real(), out);
}

int shim_file_control(sqlite3_file* file, int op, void* arg) {
  ShimFile* self = shim(file);
  // Size hints would grow the real file behind the image's back.
  if (self->image && (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_CHUNK_SIZE)) return SQLITE_OK;
  return self->real()->pMethods->xFileControl(self->real(), op, arg);
}

int shim_sector_size(sqlite3_file* file) { return shim(file)->real()->pMethods->xSectorSize(shim(file)->real()); }
int shim_device_characteristics(sqlite3_file* file) {
  return shim(file)->real()->pMethods->xDeviceCharacteristics(shim(file)->real());
}

// The shared-memory index lives in memory on a real machine too, and SQLite
// rebuilds it after a restart: it passes straight through.
int shim_shm_map(sqlite3_file* file, int page, int page_size, int extend, void volatile** out) {
  return shim(file)->real()->pMethods->xShmMap(shim(file)->real(), page, page_size, extend, out);
}
int shim_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  return shim(file)->real()->pMethods->xShmLock(shim(file)->real(), offset, n, flags);
}
void shim_shm_barrier(sqlite3_file* file) { shim(file)->real()->pMethods->xShmBarrier(shim(file)->real()); }
int shim_shm_unmap(sqlite3_file* file, int delete_flag) {
  return shim(file)->real()->pMethods->xShmUnmap(shim(file)->real(), delete_flag);
}

// Version 2: no memory-mapped reads, which would bypass the image.
const sqlite3_io_methods shim_methods = {
    2,           shim_close,         shim_read,          shim_write,           shim_truncate,
    shim_sync,   shim_file_size,     shim_lock,          shim_unlock,          shim_check_reserved,
    shim_file_control, shim_sector_size, shim_device_characteristics, shim_shm_map, shim_shm_lock,
    shim_shm_barrier, shim_shm_unmap,   nullptr,            nullptr};

int shim_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  // SQLite allocated szOsFile bytes here, enough for this header and the real VFS's object after
  // it.
  auto* self = new (file) ShimFile{};
  // SQLite calls xClose only on a file whose pMethods is set, so it stays null until the open has
  // succeeded. The failing paths below clean up themselves.
  file->pMethods = nullptr;
  sqlite3_file* real = self->real();
  // Temporary files and other kinds pass straight through: their writes are neither held back nor
  // counted.
  const bool simulated = name != nullptr && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL));
  {
    std::lock_guard lock(g_state->mutex);
    if (g_state->dead) {
      self->~ShimFile();
      return SQLITE_CANTOPEN;
    }
  }
  const int rc = g_state->real->xOpen(g_state->real, name, real, flags, out_flags);
  if (rc != SQLITE_OK) {
    // A VFS may set pMethods even when its open fails, and the file must then be closed.
    if (real->pMethods) real->pMethods->xClose(real);
    self->~ShimFile();
    return rc;
  }
  if (simulated) {
    self->path = name;
    std::lock_guard lock(g_state->mutex);
    auto& image = g_state->files[self->path];
    // Only the first open of a path reads the disk. Later ones join the existing image, since the
    // disk may lack its unsynced changes.
    if (!image) {
      image = std::make_shared<FileImage>();
      image->content = disk_content(real);
    }
    self->image = image;
  }
  file->pMethods = &shim_methods;
  return SQLITE_OK;
}

int shim_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  {
    std::lock_guard lock(g_state->mutex);
    // A deletion is not counted as an operation, but it fails once the power is gone.
    if (g_state->dead) return SQLITE_IOERR_DELETE;
    // Without this, a new file of the same name would start with the old content. A handle still
    // open keeps its image through its own pointer.
    g_state->files.erase(name);
  }
  return g_state->real->xDelete(g_state->real, name, sync_dir);
}

// SQLite asks whether a log or journal exists by its size: the image knows it.
int shim_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  if (flags == SQLITE_ACCESS_EXISTS) {
    std::lock_guard lock(g_state->mutex);
    // A log whose writes are all unsynced is still empty on disk, so asking the real VFS would
    // miss it. Paths without an image are left to that VFS.
    if (const auto found = g_state->files.find(name); found != g_state->files.end()) {
      *out = found->second->content.empty() ? 0 : 1;
      return SQLITE_OK;
    }
  }
  return g_state->real->xAccess(g_state->real, name, flags, out);
}

// Writes changes to a file by its name (no connection has it open).
void write_to_disk(const std::string& path, const std::vector<Change>& changes) {
  // There is no O_CREAT, so a file that has vanished since the cut makes the reboot throw instead
  // of coming back as a fragment.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot reopen " + path);
  for (const auto& change : changes) {
    const bool done = change.truncate ? ::ftruncate(fd, change.offset) == 0
                                      : ::pwrite(fd, change.data.data(), change.data.size(), change.offset) ==
                                            static_cast<ssize_t>(change.data.size());
    if (!done) {
      ::close(fd);
      throw std::runtime_error("cannot write " + path);
    }
  }
  ::close(fd);
}

}  // namespace

PowerCutVfs::PowerCutVfs() : state_(std::make_unique<State>()) {
  if (g_state != nullptr) throw std::logic_error("one power-cut VFS at a time");
  state_->real = sqlite3_vfs_find(nullptr);
  if (state_->real == nullptr) throw std::runtime_error("no default SQLite VFS");
  sqlite3_vfs& vfs = state_->vfs;
  // The copy keeps the callbacks not replaced below, along with the application data they may rely
  // on.
  vfs = *state_->real;
  // This link belongs to SQLite's list of registered VFSes, so the copied value must not be
  // carried over.
  vfs.pNext = nullptr;
  vfs.zName = "power-cut";
  vfs.szOsFile = static_cast<int>(ShimFile::real_offset()) + state_->real->szOsFile;
  vfs.xOpen = shim_open;
  vfs.xDelete = shim_delete;
  vfs.xAccess = shim_access;
  // Set before registering, because the callbacks use it as soon as SQLite can open files through
  // this VFS.
  g_state = state_.get();
  if (sqlite3_vfs_register(&vfs, 1) != SQLITE_OK) {
    // The destructor does not run when a constructor throws, so the pointer to the dying state has
    // to be cleared here.
    g_state = nullptr;
    throw std::runtime_error("cannot register the power-cut VFS");
  }
}

// Files opened through this VFS must be closed first, since their callbacks still use the state.
// The former default VFS takes its place again.
PowerCutVfs::~PowerCutVfs() {
  sqlite3_vfs_unregister(&state_->vfs);
  sqlite3_vfs_register(state_->real, 1);
  g_state = nullptr;
}

std::uint64_t PowerCutVfs::operations() const {
  std::lock_guard lock(state_->mutex);
  return state_->operations;
}

void PowerCutVfs::cut_after(std::uint64_t count, Survivors survivors, std::mt19937_64& random) {
  std::lock_guard lock(state_->mutex);
  // Counts from now, not from the start: after 10 operations, a count of 3 sets 13, so two more
  // succeed and the third fails. A count of 0 acts as 1.
  state_->cut_at = state_->operations + std::max<std::uint64_t>(count, 1);
  state_->survivors = survivors;
  // The cut may come long after this call, so the state seeds a generator of its own instead of
  // keeping a reference to the caller's.
  state_->random.seed(random());
}

void PowerCutVfs::cut_now(Survivors survivors, std::mt19937_64& random) {
  std::lock_guard lock(state_->mutex);
  if (state_->dead) return;
  state_->survivors = survivors;
  state_->random.seed(random());
  state_->power_off();
}

bool PowerCutVfs::cut() const {
  std::lock_guard lock(state_->mutex);
  return state_->dead;
}

void PowerCutVfs::reboot() {
  std::lock_guard lock(state_->mutex);
  // The survivors must reach the disk before a file is opened again, because the first open copies
  // the disk into a new image.
  for (const auto& [path, changes] : state_->survived) write_to_disk(path, changes);
  state_->survived.clear();
  // Dropping the images loses whatever never reached the disk, which is the point of the cut.
  state_->files.clear();
  state_->dead = false;
  // The planned cut is cancelled, but the operation count runs on across reboots.
  state_->cut_at = std::numeric_limits<std::uint64_t>::max();
}

}  // namespace kesto::offline::testing
