#pragma once
// Sums of the projections that have no error channel stop at the 128-bit
// bounds instead of wrapping.

#include "kesto/core/decimal.hpp"

namespace kesto::offline::projections::detail {

inline constexpr core::Int128 kInt128Max = static_cast<core::Int128>(~static_cast<core::UInt128>(0) >> 1);
inline constexpr core::Int128 kInt128Min = -kInt128Max - 1;

inline core::Int128 saturating_add(core::Int128 a, core::Int128 b) {
  if (auto sum = core::checked_add(a, b)) return *sum;
  return b > 0 ? kInt128Max : kInt128Min;
}

inline core::Int128 saturating_sub(core::Int128 a, core::Int128 b) {
  if (auto difference = core::checked_sub(a, b)) return *difference;
  return b < 0 ? kInt128Max : kInt128Min;
}

inline core::Int128 saturating_mul(core::Int128 a, core::Int128 b) {
  if (auto product = core::checked_mul(a, b)) return *product;
  return (a < 0) == (b < 0) ? kInt128Max : kInt128Min;
}

inline core::Int128 saturating_neg(core::Int128 a) { return saturating_sub(0, a); }

}  // namespace kesto::offline::projections::detail
