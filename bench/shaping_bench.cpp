// Shaping plus visual reordering of a receipt line and of a 4 KB text, with
// the all-ASCII fast path beside them.

#include <benchmark/benchmark.h>

#include <string>

#include "kesto/core/arabic_shaping.hpp"

namespace {

// 48 characters: item name, quantity and price as a receipt prints them.
const std::string receipt_line = "خبز عربي طازج (كبير) ×2           12.50 ₪ للقطعة";

std::string four_kilobytes() {
  const std::string sentence = "فاتورة رقم 1024 بتاريخ 2024-03-05: سلام عليكم (Kesto POS) شكراً لزيارتكم\n";
  std::string text;
  while (text.size() < 4096) text += sentence;
  return text;
}

void BM_ShapeArabicBidiReceiptLine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kesto::core::shape_arabic_bidi(receipt_line));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(receipt_line.size()));
}

void BM_ShapeArabicBidi4K(benchmark::State& state) {
  const std::string text = four_kilobytes();
  for (auto _ : state) benchmark::DoNotOptimize(kesto::core::shape_arabic_bidi(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ShapeArabicBidiAscii4K(benchmark::State& state) {
  std::string text;
  while (text.size() < 4096) text += "Invoice 1024, 2024-03-05: thank you for your visit (Kesto POS)\n";
  for (auto _ : state) benchmark::DoNotOptimize(kesto::core::shape_arabic_bidi(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_ShapeArabicBidiReceiptLine);
BENCHMARK(BM_ShapeArabicBidi4K);
BENCHMARK(BM_ShapeArabicBidiAscii4K);

BENCHMARK_MAIN();
