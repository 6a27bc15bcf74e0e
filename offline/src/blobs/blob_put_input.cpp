/*
 * Reads a JSON attachment record into a NativeBlobPutInput, checking only presence, type and
 * integer range; the form of ids, names and Base64 is not examined here. Members are read in a
 * fixed order and the first bad one ends the call, so a record with several faults reports one.
 * Members it does not know are ignored.
 */
#include "kesto/offline/blobs/blob_put_input.hpp"

#include <limits>

namespace kesto::offline::blobs {
namespace {

using nlohmann::json;

std::string wrong_type(std::string_view member, std::string_view expected, const json& value) {
  return "invalid type for field `" + std::string(member) + "`: expected " + std::string(expected) + ", found " +
         value.type_name();
}

// The lookup uses `key` while errors show `member`, so a "field_name" of the wrong type is
// reported as `field`.
Result<std::string> required_text(json& record, std::string_view member, std::string_view key) {
  const auto found = record.find(key);
  if (found == record.end()) return fail("missing field `" + std::string(member) + "`");
  if (!found->is_string()) return fail(wrong_type(member, "a string", *found));
  // Moves the text out of the record and leaves it emptied there, so a member can be read only
  // once.
  return std::move(found->get_ref<std::string&>());
}

Result<std::optional<std::string>> optional_text(json& record, std::string_view member) {
  const auto found = record.find(member);
  if (found == record.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return fail(wrong_type(member, "a string or null", *found));
  return std::move(found->get_ref<std::string&>());
}

Result<std::optional<std::int64_t>> optional_i64(const json& record, std::string_view member) {
  const auto found = record.find(member);
  if (found == record.end() || found->is_null()) return std::optional<std::int64_t>();
  // Unsigned values come first because is_number_integer is true for them too, and reading them as
  // signed would wrap: 9223372036854775808 would turn negative instead of being refused.
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return fail("invalid value for field `" + std::string(member) + "`: " + std::to_string(value) +
                  " is out of the signed 64-bit range");
    }
    return static_cast<std::int64_t>(value);
  }
  if (found->is_number_integer()) return found->get<std::int64_t>();
  // A number written as 5.0 ends here as well, since the JSON library holds it as floating point.
  return fail(wrong_type(member, "a signed 64-bit integer or null", *found));
}

}  // namespace

Result<NativeBlobPutInput> parse_blob_put_input(json value) {
  if (!value.is_object()) return fail("invalid type: expected an attachment record, found " + std::string(value.type_name()));
  NativeBlobPutInput input;

  auto id = required_text(value, "id", "id");
  if (!id) return fail(id.error());
  input.id = std::move(*id);

  auto job = required_text(value, "job_client_uuid", "job_client_uuid");
  if (!job) return fail(job.error());
  input.job_client_uuid = std::move(*job);

  // "field_name" is the member's older name: one of the two, never both.
  const bool has_field = value.contains("field");
  // Presence alone counts, so a null in one of the two still makes a duplicate.
  if (has_field && value.contains("field_name")) return fail("duplicate field `field`");
  auto field = required_text(value, "field", has_field ? "field" : "field_name");
  if (!field) return fail(field.error());
  input.field = std::move(*field);

  auto filename = optional_text(value, "filename");
  if (!filename) return fail(filename.error());
  input.filename = std::move(*filename);

  auto mime_type = optional_text(value, "mime_type");
  if (!mime_type) return fail(mime_type.error());
  input.mime_type = std::move(*mime_type);

  // Absence leaves the input's default, but null is refused, unlike in the optional members.
  if (const auto data = value.find("data_base64"); data != value.end()) {
    if (!data->is_string()) return fail(wrong_type("data_base64", "a string", *data));
    input.data_base64 = std::move(data->get_ref<std::string&>());
  }

  auto created_at = optional_i64(value, "created_at");
  if (!created_at) return fail(created_at.error());
  input.created_at = *created_at;
  return input;
}

}  // namespace kesto::offline::blobs
