/*
 * Checks how a JSON attachment record turns into a typed value or an error text. The first test
 * covers accepted records. The second walks a table of refused ones and compares the whole error
 * text, so a changed wording fails here too.
 */
#include "commands/blob_put_input.hpp"

#include <gtest/gtest.h>

namespace kesto::app::commands {
namespace {

using nlohmann::json;

TEST(BlobPutInput, ReadsEveryMemberAndTheOlderFieldName) {
  // The unknown member "extra" is ignored rather than refused, and a negative created_at is kept
  // as it stands.
  const auto full = parse_blob_put_input(json::parse(R"({
      "id": "j1::photo", "job_client_uuid": "j1", "field": "photo", "filename": "p.jpg",
      "mime_type": "image/jpeg", "data_base64": "QUJD", "created_at": -12, "extra": [1]})"));
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(full->id, "j1::photo");
  EXPECT_EQ(full->job_client_uuid, "j1");
  EXPECT_EQ(full->field, "photo");
  EXPECT_EQ(full->filename, "p.jpg");
  EXPECT_EQ(full->mime_type, "image/jpeg");
  EXPECT_EQ(full->data_base64, "QUJD");
  EXPECT_EQ(full->created_at, -12);

  // "field_name" fills the same member as "field". A null filename or created_at and a missing
  // mime_type come out as nullopt, whereas a missing data_base64 becomes an empty string.
  const auto minimal = parse_blob_put_input(json::parse(
      R"({"id": "j1::photo", "job_client_uuid": "j1", "field_name": "photo", "filename": null, "created_at": null})"));
  ASSERT_TRUE(minimal.has_value()) << minimal.error();
  EXPECT_EQ(minimal->field, "photo");
  EXPECT_EQ(minimal->filename, std::nullopt);
  EXPECT_EQ(minimal->mime_type, std::nullopt);
  EXPECT_EQ(minimal->data_base64, "");
  EXPECT_EQ(minimal->created_at, std::nullopt);

  // The largest int64 is still accepted; the table of refusals below holds the integer one higher.
  EXPECT_EQ(parse_blob_put_input(json::parse(
                R"({"id": "a", "job_client_uuid": "j", "field": "f", "created_at": 9223372036854775807})"))
                ->created_at,
            INT64_MAX);
}

TEST(BlobPutInput, RefusesMissingDuplicateAndMistypedMembers) {
  // Giving both "field" and "field_name" is a duplicate even when their values agree, and with
  // neither present the error names `field`. Null is refused for data_base64, although leaving
  // that member out is accepted.
  const struct {
    const char* record;
    const char* error;
  } cases[] = {
      {R"({"job_client_uuid": "j", "field": "f"})", "missing field `id`"},
      {R"({"id": "a", "field": "f"})", "missing field `job_client_uuid`"},
      {R"({"id": "a", "job_client_uuid": "j"})", "missing field `field`"},
      {R"({"id": "a", "job_client_uuid": "j", "field": "f", "field_name": "f"})", "duplicate field `field`"},
      {R"({"id": 5, "job_client_uuid": "j", "field": "f"})", "invalid type: integer `5`, expected a string"},
      {R"({"id": "a", "job_client_uuid": "j", "field_name": null})", "invalid type: null, expected a string"},
      {R"({"id": "a", "job_client_uuid": "j", "field": "f", "mime_type": 1})",
       "invalid type: integer `1`, expected a string"},
      {R"({"id": "a", "job_client_uuid": "j", "field": "f", "data_base64": null})",
       "invalid type: null, expected a string"},
      {R"({"id": "a", "job_client_uuid": "j", "field": "f", "created_at": 1.5})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"id": "a", "job_client_uuid": "j", "field": "f", "created_at": "1"})",
       "invalid type: string \"1\", expected i64"},
      {R"({"id": "a", "job_client_uuid": "j", "field": "f", "created_at": 9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"(["a"])", "invalid type: sequence, expected an attachment record"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_blob_put_input(json::parse(c.record));
    ASSERT_FALSE(parsed.has_value()) << c.record;
    EXPECT_EQ(parsed.error(), c.error) << c.record;
  }
}

}  // namespace
}  // namespace kesto::app::commands
