#pragma once
// One statement of the blob store on a connection leased for it alone: the
// store runs its statements one by one, never in a transaction, so other
// tasks may use the connection between them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/core/result.hpp"
#include "kesto/offline/blobs/queued_file.hpp"
#include "kesto/offline/db/pool.hpp"

namespace kesto::offline::blobs {

// Called for each result row; answering false stops the reading.
using RowReader = std::function<bool(const db::Statement&)>;

// Runs `sql` with `params` bound to ?1, ?2, ... and answers the number of
// rows it changed (for INSERT, UPDATE and DELETE). The error is the cause alone; callers add their prefix.
Result<std::uint64_t> run_statement(const db::PoolHandle& pool, std::string_view sql,
                                    const std::vector<nlohmann::json>& params, const RowReader& read_row = nullptr);

// A column of the current row by name: its text when it holds well-formed
// UTF-8 text, else nothing (NULL, a number, a blob, no such column).
std::optional<std::string> column_text(const db::Statement& row, std::string_view name);

// Its integer when it holds one, else nothing.
std::optional<std::int64_t> column_integer(const db::Statement& row, std::string_view name);

// Loads a row's attachment. A file that cannot be read may have gone with a
// delete or a replacement that ran meanwhile: the row is then read again
// while its id is held, and its state at that moment decides. Nothing when
// the row is gone, or belongs to another job than `job` when one is given.
Result<std::optional<QueuedFile>> load_attachment(const std::filesystem::path& database_path,
                                                  const db::PoolHandle& pool, const std::filesystem::path& data_dir,
                                                  QueuedFileRow row, std::optional<std::string_view> job = std::nullopt);

}  // namespace kesto::offline::blobs
