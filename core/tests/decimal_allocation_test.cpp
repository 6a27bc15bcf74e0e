// Reading and writing decimals allocates nothing: every allocation of the
// test binary goes through the counting operator new below.

#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "kesto/core/decimal.hpp"

namespace {
thread_local std::size_t allocations = 0;
}  // namespace

// Every non-aligned form, so that each allocation and its release meet in
// the same allocator (also under the address sanitizer).
namespace {
void* counted_allocation(std::size_t size) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* counted_allocation_or_throw(std::size_t size) {
  if (void* p = counted_allocation(size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return counted_allocation_or_throw(size); }
void* operator new[](std::size_t size) { return counted_allocation_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace kesto::core {
namespace {

TEST(DecimalAllocation, ParsingAndWritingAllocateNothing) {
  const std::string texts[] = {
      "12.50",
      "\u00a0-1234.5678e-2\u3000",
      std::string(128, '7'),                                  // beyond 128 bits: none
      "0." + std::string(127, '3'),                           // 128 digits, cut and rounded
      "1." + std::string(1000, '5'),                          // far more than 128 digits
      "-170141183460469231731687303715884105728",
  };
  char buffer[kMaxDecimalChars];
  const std::size_t before = allocations;
  for (const std::string& text : texts) {
    for (unsigned scale : {0U, 2U, 6U, 12U, 18U}) {
      const auto value = parse_decimal(text, scale);
      if (value) decimal_to_chars(buffer, *value, scale);
    }
  }
  EXPECT_EQ(allocations, before);
}

}  // namespace
}  // namespace kesto::core
