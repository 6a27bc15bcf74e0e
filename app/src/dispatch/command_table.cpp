#include "dispatch/command_table.hpp"

#include <utility>
#include <array>
#include <cstdint>
#include <cstring>

#include "commands/commands.hpp"

namespace kesto::app {
namespace {

namespace c = commands;
using enum RunKind;

constexpr std::array<CommandSpec, 39> kCommands{{
    {"db_open", task, c::db_open},
    {"db_query", task, c::db_query},
    {"db_exec", task, c::db_exec},
    {"execute_sqlite_batch_tx", task, c::execute_sqlite_batch_tx},
    {"db_upsert_bulk", task, c::db_upsert_bulk},
    {"db_close", task, c::db_close},
    {"db_health_check", task, c::db_health_check},
    {"db_wal_checkpoint", task, c::db_wal_checkpoint},
    {"db_backup", task, c::db_backup},
    {"blob_put", task, c::blob_put},
    {"blob_get", task, c::blob_get},
    {"blob_list_for_job", task, c::blob_list_for_job},
    {"blob_delete", task, c::blob_delete},
    {"blob_delete_for_job", task, c::blob_delete_for_job},
    {"sync_bootstrap", own_thread, c::sync_bootstrap},
    {"sync_pull", own_thread, c::sync_pull},
    {"sync_push_outbox", own_thread, c::sync_push_outbox},
    {"sync_cancel", on_event_loop, c::sync_cancel},
    {"local_operations", task, c::local_operations},
    {"local_client_statement", task, c::local_client_statement},
    {"local_supplier_statement", task, c::local_supplier_statement},
    {"local_fund_statement", task, c::local_fund_statement},
    {"local_dashboard_summary", task, c::local_dashboard_summary},
    {"search_products", task, c::search_products},
    {"search_clients", task, c::search_clients},
    {"search_suppliers", task, c::search_suppliers},
    {"search_lookup_barcode", task, c::search_lookup_barcode},
    {"search_invalidate", task, c::search_invalidate},
    {"print_escpos_raw", blocking, c::print_escpos_raw},
    {"print_escpos_tcp", blocking, c::print_escpos_tcp},
    {"print_pdf_native", blocking, c::print_pdf_native},
    {"list_system_printers", on_event_loop, c::list_system_printers},
    {"mark_session_state", on_event_loop, c::mark_session_state},
    {"record_nav_breadcrumb", on_event_loop, c::record_nav_breadcrumb},
    {"take_pending_crash_reports", on_event_loop, c::take_pending_crash_reports},
    {"native_tafqeet", on_event_loop, c::native_tafqeet},
    {"native_shape_arabic_bidi", on_event_loop, c::native_shape_arabic_bidi},
    {"native_fifo_quote_and_pop", on_event_loop, c::native_fifo_quote_and_pop},
    {"native_pbkdf2_sha256", computation, c::native_pbkdf2_sha256},
}};

constexpr std::size_t kMinLength = 7;
constexpr std::size_t kMaxLength = 26;

// The table ordered by name length, and for each length the range of its
// names, so that a lookup only compares names of the call's length.
struct LengthIndex {
  std::array<CommandSpec, kCommands.size()> by_length{};
  std::array<std::uint8_t, kMaxLength + 2> first{};
};

constexpr LengthIndex make_index() {
  LengthIndex index{};
  index.by_length = kCommands;
  auto& names = index.by_length;
  // Insertion sort: stable, and usable at compile time.
  for (std::size_t i = 1; i < names.size(); ++i) {
    for (std::size_t j = i; j > 0 && names[j - 1].name.size() > names[j].name.size(); --j) std::swap(names[j - 1], names[j]);
  }
  std::size_t pos = 0;
  for (std::size_t length = 0; length <= kMaxLength + 1; ++length) {
    while (pos < index.by_length.size() && index.by_length[pos].name.size() < length) ++pos;
    index.first[length] = static_cast<std::uint8_t>(pos);
  }
  return index;
}

constexpr LengthIndex kIndex = make_index();
static_assert(kIndex.by_length.front().name.size() == kMinLength);
static_assert(kIndex.by_length.back().name.size() == kMaxLength);

template <class Word>
Word load(const char* p) {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Equality of two names of the same length n (7 to 26 bytes), compared as
// two overlapping words of 4, 8 or 16 bytes.
bool same_name(const char* a, const char* b, std::size_t n) {
  if (n < 8) return load<std::uint32_t>(a) == load<std::uint32_t>(b) &&
                    load<std::uint32_t>(a + n - 4) == load<std::uint32_t>(b + n - 4);
  if (n <= 16) return load<std::uint64_t>(a) == load<std::uint64_t>(b) &&
                      load<std::uint64_t>(a + n - 8) == load<std::uint64_t>(b + n - 8);
  return load<std::uint64_t>(a) == load<std::uint64_t>(b) && load<std::uint64_t>(a + 8) == load<std::uint64_t>(b + 8) &&
         load<std::uint64_t>(a + n - 16) == load<std::uint64_t>(b + n - 16) &&
         load<std::uint64_t>(a + n - 8) == load<std::uint64_t>(b + n - 8);
}

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

const CommandSpec* find_command(std::string_view name) noexcept {
  const std::size_t n = name.size();
  if (n < kMinLength || n > kMaxLength) return nullptr;
  for (std::size_t i = kIndex.first[n]; i < kIndex.first[n + 1]; ++i) {
    if (same_name(kIndex.by_length[i].name.data(), name.data(), n)) return &kIndex.by_length[i];
  }
  return nullptr;
}

}  // namespace kesto::app
