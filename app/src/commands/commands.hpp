/*
 * Declares the commands as free functions with one shared signature, so that a caller can treat
 * them alike. Arguments arrive by name through CommandArgs, and the context gives access to the
 * host, for example its configuration and data folders. The result carries either the answer or an
 * error; the core, database and attachment commands stop at the first argument that cannot be
 * read.
 */
#pragma once
// The bodies of the 39 commands, one file per area (area_commands.cpp).

#include "dispatch/command.hpp"

namespace kesto::app::commands {

// FIFO cost layers (fifo_commands.cpp)
CommandResult native_fifo_quote_and_pop(CommandContext& ctx, const CommandArgs& args);

// core computations (core_commands.cpp)
CommandResult native_tafqeet(CommandContext& ctx, const CommandArgs& args);
// Takes one required text and does not use the context.
CommandResult native_shape_arabic_bidi(CommandContext& ctx, const CommandArgs& args);
// Answers with lowercase hex, two digits per key byte, so the default key of 32 bytes gives 64
// digits.
CommandResult native_pbkdf2_sha256(CommandContext& ctx, const CommandArgs& args);

// local database (db_commands.cpp)
CommandResult db_open(CommandContext& ctx, const CommandArgs& args);
// `params` may be left out or null here and in db_exec.
CommandResult db_query(CommandContext& ctx, const CommandArgs& args);
CommandResult db_exec(CommandContext& ctx, const CommandArgs& args);
// Each statement is an object or a short array; see sql_statement in db_commands.cpp for the
// accepted shapes.
CommandResult execute_sqlite_batch_tx(CommandContext& ctx, const CommandArgs& args);
// `columns` must be a list of strings and `rows` a list of arrays; `conflictColumn` is optional.
CommandResult db_upsert_bulk(CommandContext& ctx, const CommandArgs& args);
CommandResult db_close(CommandContext& ctx, const CommandArgs& args);
CommandResult db_health_check(CommandContext& ctx, const CommandArgs& args);
// `truncate` counts as false when it is not given.
CommandResult db_wal_checkpoint(CommandContext& ctx, const CommandArgs& args);
CommandResult db_backup(CommandContext& ctx, const CommandArgs& args);

// attachment store (blob_commands.cpp)
CommandResult blob_put(CommandContext& ctx, const CommandArgs& args);
// Answers null when the id has no file, so callers must expect null as well as a record.
CommandResult blob_get(CommandContext& ctx, const CommandArgs& args);
// Answers with an array, which is empty when the job has no files.
CommandResult blob_list_for_job(CommandContext& ctx, const CommandArgs& args);
CommandResult blob_delete(CommandContext& ctx, const CommandArgs& args);
CommandResult blob_delete_for_job(CommandContext& ctx, const CommandArgs& args);

// sync engine (sync_commands.cpp)
CommandResult sync_bootstrap(CommandContext& ctx, const CommandArgs& args);
CommandResult sync_pull(CommandContext& ctx, const CommandArgs& args);
CommandResult sync_push_outbox(CommandContext& ctx, const CommandArgs& args);
CommandResult sync_cancel(CommandContext& ctx, const CommandArgs& args);

// device projections (projection_commands.cpp)
CommandResult local_operations(CommandContext& ctx, const CommandArgs& args);
CommandResult local_client_statement(CommandContext& ctx, const CommandArgs& args);
CommandResult local_supplier_statement(CommandContext& ctx, const CommandArgs& args);
CommandResult local_fund_statement(CommandContext& ctx, const CommandArgs& args);
CommandResult local_dashboard_summary(CommandContext& ctx, const CommandArgs& args);

// local search (search_commands.cpp)
CommandResult search_products(CommandContext& ctx, const CommandArgs& args);
CommandResult search_clients(CommandContext& ctx, const CommandArgs& args);
CommandResult search_suppliers(CommandContext& ctx, const CommandArgs& args);
CommandResult search_lookup_barcode(CommandContext& ctx, const CommandArgs& args);
CommandResult search_invalidate(CommandContext& ctx, const CommandArgs& args);

// printing (print_commands.cpp)
CommandResult print_escpos_raw(CommandContext& ctx, const CommandArgs& args);
CommandResult print_escpos_tcp(CommandContext& ctx, const CommandArgs& args);
CommandResult print_pdf_native(CommandContext& ctx, const CommandArgs& args);
CommandResult list_system_printers(CommandContext& ctx, const CommandArgs& args);

// session telemetry (telemetry_commands.cpp)
CommandResult mark_session_state(CommandContext& ctx, const CommandArgs& args);
CommandResult record_nav_breadcrumb(CommandContext& ctx, const CommandArgs& args);
CommandResult take_pending_crash_reports(CommandContext& ctx, const CommandArgs& args);

}  // namespace kesto::app::commands
