#pragma once
// The 39 kinds of server record the mirror holds. Each label's mirror table
// and kind come from the local database layout (schema/local_database.json),
// its display name and pulled columns from the table in labels.cpp.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::offline::sync {

enum class LabelKind { master = 0, ledger = 1 };

struct SyncLabel {
  std::string label;         // "clients.Client"
  std::string table;         // "clients"
  std::string display_name;  // "الزبائن"
  LabelKind kind = LabelKind::master;
  std::vector<std::string> columns;  // pulled columns, "id" first
};

// All labels in their fixed order: the 16 master labels, then the 23 ledger ones.
std::span<const SyncLabel> sync_labels();

// Exact, case-sensitive match; nullptr when unknown.
const SyncLabel* find_sync_label(std::string_view label);

// Every label for an absent or empty list; otherwise the known labels
// requested, each once, master labels before ledger ones, each group in the
// order of first request.
std::vector<const SyncLabel*> resolve_sync_labels(const std::vector<std::string>* requested);

// True when "clients.Client" or "suppliers.Supplier" is among the labels.
bool labels_include_balance_models(const std::vector<const SyncLabel*>& labels);

}  // namespace kesto::offline::sync
