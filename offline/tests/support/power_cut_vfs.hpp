#pragma once
// An SQLite VFS for tests that plays a power cut. It sits over the default
// VFS and keeps every write to a database file, its write-ahead log or its
// journal in memory until SQLite syncs that file: only then do the writes
// reach the real file. At the cut (after a chosen number of writes, syncs
// and truncations, or on demand) the writes not yet synced are dropped, or
// a random part of them reaches the disk as a real drive may write some of
// its cache in any order, and every later write, sync or delete fails, as
// on a machine that lost its power. reboot() forgets the dead machine's
// state, so that the files on disk can be opened again as after a restart.
//
// While installed it is SQLite's default VFS, so every connection the
// process opens goes through it.

#include <cstdint>
#include <memory>
#include <random>

namespace kesto::offline::testing {

class PowerCutVfs {
 public:
  enum class Survivors { none, random_part };

  // Registers the VFS as the default; unregisters it when destroyed.
  PowerCutVfs();
  PowerCutVfs(const PowerCutVfs&) = delete;
  PowerCutVfs& operator=(const PowerCutVfs&) = delete;
  ~PowerCutVfs();

  // Writes, truncations and syncs of the simulated files so far.
  std::uint64_t operations() const;

  // The power goes after `count` more operations (the operation that
  // reaches the count fails and is not done).
  void cut_after(std::uint64_t count, Survivors survivors, std::mt19937_64& random);
  // The power goes now.
  void cut_now(Survivors survivors, std::mt19937_64& random);
  bool cut() const;

  // Forgets what was in memory and powers up again; call once every
  // connection of the dead machine is closed.
  void reboot();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace kesto::offline::testing
