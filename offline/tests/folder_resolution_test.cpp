/*
 * Checks the per-thread flag behind crash hook suppression: begin sets it and returns the previous
 * value, which the caller hands to the matching end, so nested pairs must end in reverse order.
 */
#include "kesto/offline/folder_resolution.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace kesto::offline {
namespace {

TEST(FolderResolutionFlag, NestedSuppressionRestoresTheOuterValue) {
  ASSERT_FALSE(folder_resolution_in_progress());
  const bool outer = begin_crash_hook_suppression();
  EXPECT_FALSE(outer);
  const bool inner = begin_crash_hook_suppression();
  EXPECT_TRUE(inner);
  end_crash_hook_suppression(inner);
  EXPECT_TRUE(folder_resolution_in_progress());
  end_crash_hook_suppression(outer);
  EXPECT_FALSE(folder_resolution_in_progress());
}

TEST(FolderResolutionFlag, IsPerThread) {
  const bool previous = begin_crash_hook_suppression();
  // Starts as true, so a false can only come from the other thread's read.
  bool seen_on_other_thread = true;
  std::thread([&] { seen_on_other_thread = folder_resolution_in_progress(); }).join();
  EXPECT_FALSE(seen_on_other_thread);
  end_crash_hook_suppression(previous);
}

}  // namespace
}  // namespace kesto::offline
