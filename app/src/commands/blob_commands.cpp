// Commands of the attachment store. Each reads its arguments, then resolves
// the configuration folder, the database file and the data folder (in that
// order) and hands over to the offline library.

#include <filesystem>
#include <utility>

#include "commands/blob_put_input.hpp"
#include "commands/commands.hpp"
#include "kesto/offline/blobs/blob_store.hpp"
#include "kesto/offline/blobs/queue_files.hpp"
#include "kesto/offline/db/names.hpp"

namespace kesto::app::commands {
namespace {

namespace blobs = offline::blobs;
namespace fs = std::filesystem;

struct BlobFolders {
  fs::path database_path;
  fs::path data_dir;
};

// The database path is resolved before the data folder is asked for, so a refused database name is
// reported even when the data folder is unavailable too.
Result<BlobFolders> resolve_blob_folders(CommandContext& ctx, const std::string& db_name) {
  auto config_dir = ctx.host.config_dir();
  if (!config_dir) return fail(config_dir.error());
  auto database_path = offline::db::resolve_database_path(*config_dir, db_name);
  if (!database_path) return fail(database_path.error());
  auto data_dir = ctx.host.data_dir();
  // The host's own error is replaced by a fixed message here, whereas a failed configuration
  // folder keeps its cause.
  if (!data_dir) return fail("failed to resolve app data directory for blob storage");
  return BlobFolders{std::move(*database_path), std::move(*data_dir)};
}

// The readers and deleters: `dbName` and one more text argument (an id or
// a job's client uuid, bound as it is), then the folders.
struct BlobCall {
  BlobFolders folders;
  std::string argument;
};

// Both arguments are read before any folder is resolved, so a malformed call fails without asking
// the host for anything. `key` is the argument's name as the caller sends it, "id" or
// "jobClientUuid".
Result<BlobCall> read_call(CommandContext& ctx, const CommandArgs& args, std::string_view key) {
  auto db_name = args.string("dbName");
  if (!db_name) return fail(db_name.error());
  auto argument = args.string(key);
  if (!argument) return fail(argument.error());
  auto folders = resolve_blob_folders(ctx, *db_name);
  if (!folders) return fail(folders.error());
  return BlobCall{std::move(*folders), std::move(*argument)};
}

}  // namespace

// Does not use read_call, because it takes a tenant key and a whole record in place of one text
// argument. The order of checks decides which error is returned when several arguments are wrong:
// dbName, tenantKey, then blob.
CommandResult blob_put(CommandContext& ctx, const CommandArgs& args) {
  auto db_name = args.string("dbName");
  if (!db_name) return fail(db_name.error());
  auto tenant_key = args.string("tenantKey");
  if (!tenant_key) return fail(tenant_key.error());
  auto record = args.value("blob");
  if (!record) return fail(record.error());
  // The parser takes the record by value and moves its texts out, so a large base64 payload is not
  // copied at this step; `record` must not be read afterwards.
  auto blob = parse_blob_put_input(std::move(*record));
  // The parser returns only the cause, and args.invalid ties it to the "blob" argument.
  if (!blob) return fail(args.invalid("blob", blob.error()));

  auto folders = resolve_blob_folders(ctx, *db_name);
  if (!folders) return fail(folders.error());
  auto stored = blobs::put_blob(folders->database_path, folders->data_dir, *tenant_key, *blob);
  if (!stored) return fail(stored.error());
  return blobs::to_json(*stored);
}

CommandResult blob_get(CommandContext& ctx, const CommandArgs& args) {
  auto call = read_call(ctx, args, "id");
  if (!call) return fail(call.error());
  auto file = blobs::get_blob(call->folders.database_path, call->folders.data_dir, call->argument);
  if (!file) return fail(file.error());
  // Two levels are unwrapped: the outer result is failure or success, the inner one says whether
  // there is a file. An id without a file is therefore answered with null, not with an error.
  if (!*file) return nullptr;
  return blobs::to_json(std::move(**file));
}

CommandResult blob_list_for_job(CommandContext& ctx, const CommandArgs& args) {
  auto call = read_call(ctx, args, "jobClientUuid");
  if (!call) return fail(call.error());
  auto files = blobs::list_queue_files_for_job(call->folders.database_path, call->folders.data_dir, call->argument);
  if (!files) return fail(files.error());
  // Created as an array explicitly, so a job without files is answered with [] and not with null.
  CommandValue answer = CommandValue::array();
  // Queue files are first converted to the native form so that they go through a to_json of the
  // blob library, in the order the library listed them. Each file is moved, which leaves `files`
  // used up after the loop.
  for (auto& file : *files) answer.push_back(blobs::to_json(blobs::queued_file_to_native(std::move(file))));
  return answer;
}

CommandResult blob_delete(CommandContext& ctx, const CommandArgs& args) {
  auto call = read_call(ctx, args, "id");
  if (!call) return fail(call.error());
  auto deleted = blobs::delete_blob(call->folders.database_path, call->folders.data_dir, call->argument);
  if (!deleted) return fail(deleted.error());
  return *deleted;
}

// Selects by the job's client uuid, the same key as blob_list_for_job, where blob_delete takes the
// id of one attachment.
CommandResult blob_delete_for_job(CommandContext& ctx, const CommandArgs& args) {
  auto call = read_call(ctx, args, "jobClientUuid");
  if (!call) return fail(call.error());
  auto deleted = blobs::delete_queue_files_for_job(call->folders.database_path, call->folders.data_dir, call->argument);
  if (!deleted) return fail(deleted.error());
  return *deleted;
}

}  // namespace kesto::app::commands
