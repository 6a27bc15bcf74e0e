// The outbox push end to end through kesto-invoke against the fake shop
// server: every answer class a job can get (401, the 409 codes, 429 with
// Retry-After, 500 up to max_retries, 400), the shift already open, every
// job type reaching its endpoint, a batch stopped in its middle, files as a
// multipart form, and a sale made offline that comes back by pull under its
// server id.

#include <functional>
#include <set>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "invoke_session.hpp"
#include "kesto/offline/db/layout.hpp"
#include "outbox_fixture.hpp"
#include "shop_server.hpp"

namespace kesto::app {
namespace {

using nlohmann::json;
using testing_support::InvokeSession;
using testing_support::ShopServer;

// Each test gets its own shop server and a bearer token from it. The helpers work at two levels:
// config() prepares what the push is told, while documents(), mutations() and api_post() talk to
// the shop directly, so a test can compare what the outbox reports with what the server holds.
class PushShopEndToEnd : public testing_support::OutboxEndToEnd {
 protected:
  // The base fixture comes first, then the server, then the sign-in, because the token is
  // requested from the running shop. A failed ASSERT in SetUp keeps the test body from running.
  void SetUp() override {
    OutboxEndToEnd::SetUp();
    const auto started = shop_.start();
    ASSERT_TRUE(started) << started.error();
    sign_in();
  }
  // Replaces token_, so it has to run again whenever the shop is reset in the middle of a test.
  // The ASSERT leaves this helper but not its caller: a test that signs in again goes on after a
  // failure here, with the failure recorded.
  void sign_in() {
    token_ = shop_.access_token("admin", "admin1234");
    ASSERT_FALSE(token_.empty());
  }
  // Built anew on each call, so it carries the token of the latest sign-in. A config kept across
  // sign_in() would still hold the old token.
  json config(const json& extra = json::object()) const { return push_config(shop_.api_base(), token_, extra); }
  json documents(const std::string& collection) const { return shop_.control("GET", "documents?collection=" + collection); }
  // The server's record of each mutation id.
  std::map<std::string, json> mutations() const {
    // Keyed by mutation id so that a test can look up one job's record by the id it was queued
    // with, such as records.at("b4").
    std::map<std::string, json> out;
    for (const auto& record : shop_.control("GET", "mutations")) out[record["mutation_id"].get<std::string>()] = record;
    return out;
  }
  // Posts straight to the shop with the current token and without going through the outbox. Tests
  // use it to put something on the server before the push starts, such as a shift that is already
  // open.
  json api_post(const std::string& path, const json& body) const {
    httplib::Client client("127.0.0.1", shop_.port());
    const auto reply = client.Post(("/api/" + path).c_str(), httplib::Headers{{"Authorization", "Bearer " + token_}},
                                   body.dump(), "application/json");
    // No reply at all gives a null json, and a body that is not JSON gives a discarded value
    // instead of an exception. The HTTP status is not looked at, so the caller has to check the
    // content, for example that an "id" is there.
    return reply ? json::parse(reply->body, nullptr, false) : json();
  }

  ShopServer shop_;
  std::string token_;
};

// A row is compared as a whole object with AnswerCase::row, so the columns here and the keys in
// the table of cases must stay the same set.
const char* const row_columns = "SELECT status, failure_kind, blocked_reason, retry_count FROM offline_queue";

// One server answer and the traces it must leave. First comes what to arrange on the shop, then
// the single job to queue, then the expected queue row and reported outcome.
struct AnswerCase {
  std::string name;
  // May be empty, when the job's own content is enough to draw the answer, as with the expense
  // dated in a closed period.
  std::function<void(const ShopServer&)> arrange;
  std::string type;
  json payload;
  std::string entity;
  // Further queue columns for the job, such as the expected_updated_at that makes a client edit
  // stale.
  json columns;
  // Additions to the push config for this case, such as treat_shift_required_as_permanent.
  json options;
  json row;            // status, failure_kind, blocked_reason, retry_count afterwards
  std::string outcome;
  int status_code;
  // Left empty, the text itself is not pinned down; the test still demands that the row and the
  // outcome carry the same one.
  std::string error;   // the row's error, when the case fixes it
};

// Every case runs the same course: reset the shop, sign in, arrange the answer, queue one job,
// push once, then compare the result's flags, the queue row and the outcome with the case.
TEST_F(PushShopEndToEnd, EveryAnswerClassLeavesItsRowAndOutcome) {
  // Returns a function that posts the rule later, when its case runs. The body is captured by
  // value because the returned function outlives the call that made it.
  const auto rule = [](json body) { return [body](const ShopServer& shop) { ASSERT_FALSE(shop.control("POST", "rules", body).is_null()); }; };
  const json expense = {{"amount", "3.00"}, {"fund", 1}};
  // The expected rows show which answers use up a try. The 500, the 400 and the 409 with another
  // code raise retry_count to 1; the 401, the 429, the period and version conflicts and the
  // missing shift leave it at 0. The status is a separate matter: the 500 counts a try and stays
  // pending, while a closed period counts none and is failed.
  const std::vector<AnswerCase> cases = {
      {"401", [](const ShopServer& shop) { shop.control("POST", "tokens/expire"); }, "expense", expense, "", {}, {},
       {{"status", "pending"}, {"failure_kind", nullptr}, {"blocked_reason", nullptr}, {"retry_count", 0}}, "auth_expired", 401,
       "Given token not valid for any token type"},
      {"409 closed period", nullptr, "expense", {{"amount", "3.00"}, {"fund", 1}, {"expense_date", "2026-01-15"}}, "", {}, {},
       {{"status", "failed"}, {"failure_kind", "blocked"}, {"blocked_reason", "period_closed"}, {"retry_count", 0}}, "blocked", 409,
       "لا يمكن التسجيل أو التعديل داخل فترة محاسبية مغلقة لهذا التاريخ. هذه العملية تقع في مدّةٍ مقفلة. افتح المدّة ثم اضغط «أعد المحاولة»."},
      {"409 locked period", rule({{"path", "/api/expenses/"}, {"status", 409}, {"count", 1},
                                  {"body", {{"code", "PERIOD_CLOSED"}, {"detail", "مقفلة"}, {"period", {{"state", "locked"}}}}}}),
       "expense", expense, "", {}, {},
       {{"status", "failed"}, {"failure_kind", "blocked"}, {"blocked_reason", "period_locked"}, {"retry_count", 0}}, "blocked", 409,
       "مقفلة هذه العملية تقع في مدّةٍ مقفلة نهائياً ولا تُفتح."},
      {"409 stale version", nullptr, "client_edit", {{"phone", "0590000009"}}, "1",
       {{"expected_updated_at", "2000-01-01T00:00:00.000Z"}}, {},
       {{"status", "failed"}, {"failure_kind", "conflict"}, {"blocked_reason", nullptr}, {"retry_count", 0}}, "conflict", 409,
       "تم تعديل هذا المستند من جهاز آخر."},
      {"409 shift required", [](const ShopServer& shop) { shop.control("POST", "shift-required", {{"required", true}}); },
       "sale", {{"amount", "2.00"}, {"fund", 1}}, "", {}, {},
       {{"status", "pending"}, {"failure_kind", "retryable"}, {"blocked_reason", nullptr}, {"retry_count", 0}}, "retryable", 409,
       "يجب فتح وردية قبل تسجيل المبيعات."},
      {"409 shift required, permanent", [](const ShopServer& shop) { shop.control("POST", "shift-required", {{"required", true}}); },
       "sale", {{"amount", "2.00"}, {"fund", 1}}, "", {}, {{"treat_shift_required_as_permanent", true}},
       {{"status", "failed"}, {"failure_kind", "permanent"}, {"blocked_reason", nullptr}, {"retry_count", 0}}, "failed", 409, ""},
      {"409 another code", rule({{"path", "/api/expenses/"}, {"status", 409}, {"count", 1}, {"body", {{"code", "DUPLICATE"}}}}),
       "expense", expense, "", {}, {},
       {{"status", "failed"}, {"failure_kind", "permanent"}, {"blocked_reason", nullptr}, {"retry_count", 1}}, "failed", 409, ""},
      {"429 with Retry-After", rule({{"path", "/api/expenses/"}, {"status", 429}, {"count", 1}, {"headers", {{"Retry-After", "120"}}}}),
       "expense", expense, "", {}, {},
       {{"status", "pending"}, {"failure_kind", "network"}, {"blocked_reason", nullptr}, {"retry_count", 0}}, "retryable", 429, ""},
      {"500", rule({{"path", "/api/expenses/"}, {"status", 500}, {"count", 1}, {"body", json::object()}}), "expense", expense, "", {}, {},
       {{"status", "pending"}, {"failure_kind", "retryable"}, {"blocked_reason", nullptr}, {"retry_count", 1}}, "retryable", 500,
       "خطأ داخلي في الخادم (500) — راجع الدعم الفني"},
      {"400", rule({{"path", "/api/expenses/"}, {"status", 400}, {"count", 1}, {"body", {{"detail", "المبلغ غير صالح"}}}}),
       "expense", expense, "", {}, {},
       {{"status", "failed"}, {"failure_kind", "permanent"}, {"blocked_reason", nullptr}, {"retry_count", 1}}, "failed", 400,
       "المبلغ غير صالح"},
  };
  // One session and one set of tables serve all cases, so whatever a case leaves in the queue has
  // to be cleared by the loop.
  InvokeSession s(environment());
  create_tables(s);
  int id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The order of reset, sign-in and arrange matters. The 401 case expires the tokens in its
    // arrange step, and that has to hit the very token config() sends; signing in afterwards would
    // hand the push a new one.
    ASSERT_FALSE(shop_.control("POST", "reset").is_null());
    sign_in();
    // Calling an empty std::function throws, and the cases with nullptr have one.
    if (c.arrange) c.arrange(shop_);
    // No case gets its job accepted, so the row of the case before is still there. Left in place,
    // it would be pushed along if pending and would break the checks for exactly one row.
    sql(s, {"DELETE FROM offline_queue"});
    // The number grows over the cases, giving m1, m2 and so on, so no job repeats the mutation id
    // of an earlier case.
    queue(s, id, c.type, "m" + std::to_string(id), c.payload, "u1", c.entity, c.columns);
    ++id;
    const auto result = ok(s.call("sync_push_outbox", config(c.options)));
    // The push reports its result twice, as the last event and as the return value of the call,
    // and both must agree.
    EXPECT_EQ(last_event(s), result);
    EXPECT_EQ(result["sent"], 0);
    EXPECT_EQ(result["auth_expired"], c.status_code == 401);
    // A 429 counts as the network being down, in line with the failure_kind "network" its row
    // gets; the 500 does not set this flag.
    EXPECT_EQ(result["network_down"], c.status_code == 429);
    const auto rows = query(s, row_columns);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], c.row);
    ASSERT_EQ(result["outcomes"].size(), 1u) << result.dump();
    const auto& outcome = result["outcomes"][0];
    EXPECT_EQ(outcome["outcome"], c.outcome);
    EXPECT_EQ(outcome["status_code"], c.status_code);
    // The wait is taken as the difference of two times in the same row, so the check does not
    // depend on when the test runs.
    const auto error = query(s, "SELECT error, next_attempt_at - updated_at AS wait, server_snapshot_json FROM offline_queue")[0];
    EXPECT_EQ(outcome["error"], error["error"]);
    if (!c.error.empty()) EXPECT_EQ(error["error"], c.error);
    if (c.status_code == 429) EXPECT_EQ(error["wait"], 60000);  // Retry-After 120 s under the 60 s cap
    // The row keeps the server's current document as JSON text, hence the second parse. Its
    // current_updated_at has to be the updated_at of that same document, not the stale 2000-01-01
    // the job was sent with.
    if (c.outcome == "conflict") {
      const auto snapshot = json::parse(error["server_snapshot_json"].get<std::string>());
      EXPECT_EQ(snapshot["current"]["client_name"], "أحمد الخليلي");
      EXPECT_EQ(snapshot["current_updated_at"], snapshot["current"]["updated_at"]);
    }
  }
  EXPECT_EQ(s.finish(), 0);
}

TEST_F(PushShopEndToEnd, A500IsTriedUntilMaxRetriesThenFails) {
  // Unlike the rules in the table of cases, this one has no count, because every try of the
  // payment has to meet the 500.
  ASSERT_FALSE(shop_.control("POST", "rules", {{"path", "/api/payments/"}, {"status", 500}}).is_null());
  InvokeSession s(environment());
  create_tables(s);
  queue(s, 1, "payment", "p1", {{"client", 1}, {"amount", "4.00"}, {"fund", 1}});
  std::vector<json> rows;
  // Four runs against a limit of three: retry_count goes 1, 2, 3, the job turns failed on reaching
  // 3, and the fourth run must leave the row as it is. ignore_backoff lets the runs follow one
  // another directly, without the job's waiting time getting in the way.
  for (int run = 0; run < 4; ++run) {
    ok(s.call("sync_push_outbox", config({{"ignore_backoff", true}, {"max_retries", 3}})));
    rows.push_back(query(s, "SELECT status, retry_count FROM offline_queue")[0]);
  }
  EXPECT_EQ(rows, (std::vector<json>{{{"status", "pending"}, {"retry_count", 1}}, {{"status", "pending"}, {"retry_count", 2}},
                                     {{"status", "failed"}, {"retry_count", 3}}, {{"status", "failed"}, {"retry_count", 3}}}));
  // The failed job is not sent again.
  EXPECT_EQ(shop_.requests("/api/payments/").size(), 3u);
  EXPECT_EQ(s.finish(), 0);
}

TEST_F(PushShopEndToEnd, AShiftAlreadyOpenIsTakenOverAndItsCashMovementFollows) {
  // Opened on the server before the push, so the queued shift_open meets a shift that already
  // exists. The floats differ, 100.00 here and 50.00 in the job.
  const auto open = api_post("shifts/", {{"opening_float", "100.00"}});
  ASSERT_TRUE(open.contains("id")) << open.dump();
  InvokeSession s(environment());
  create_tables(s);
  queue(s, 1, "shift_open", "sh1", {{"id", "offline-sh1"}, {"opening_float", "50.00"}});
  // Names the shift by its local id. The server can file this movement under the right shift only
  // if the id learned from job 1 is put in its place within the same push.
  queue(s, 2, "cash_movement", "cm1", {{"shift", "offline-sh1"}, {"movement_type", "drop"}, {"amount", "5.00"}});
  const auto result = ok(s.call("sync_push_outbox", config()));
  EXPECT_EQ(result["sent"], 2);
  // Aliases hold server ids as strings, while the server's own id is a number; dump() turns a
  // number such as 12 into the text "12" for the comparison.
  EXPECT_EQ(result["new_aliases"]["offline-sh1"], open["id"].dump());
  // An accepted job is removed from the queue, so an empty result means both went through, the
  // taken-over open included.
  EXPECT_EQ(query(s, "SELECT id FROM offline_queue"), json::array());
  // The demo shop has shifts and movements of its own: only this shift's count here.
  json movements = json::array();
  for (const auto& m : documents("cash_movements"))
    if (m["shift"] == open["id"]) movements.push_back(m);
  ASSERT_EQ(movements.size(), 1u);
  EXPECT_EQ(movements[0]["amount"], "5.00");
  std::size_t admins = 0;
  // Still one open shift for user 1: the queued open was mapped to the existing shift and did not
  // create a second one.
  for (const auto& shift : documents("shifts")) admins += shift["user"] == 1 && shift["status"] == "open" ? 1 : 0;
  EXPECT_EQ(admins, 1u);
  EXPECT_EQ(s.finish(), 0);
}

TEST_F(PushShopEndToEnd, ABatchStoppedInItsMiddleLeavesTheRestPendingWithoutOutcomes) {
  // A single refusal, aimed at the second job. The token itself stays valid, so the later push
  // succeeds without a new sign-in.
  ASSERT_FALSE(shop_.control("POST", "rules", {{"path", "/api/payments/"}, {"status", 401}, {"count", 1}}).is_null());
  InvokeSession s(environment());
  create_tables(s);
  queue(s, 1, "sale", "b1", {{"amount", "1.00"}, {"fund", 1}});
  queue(s, 2, "payment", "b2", {{"client", 1}, {"amount", "1.00"}, {"fund", 1}});
  queue(s, 3, "expense", "b3", {{"amount", "1.00"}, {"fund", 1}});
  queue(s, 4, "sale", "b4", {{"amount", "1.00"}, {"fund", 1}});
  const auto stopped = ok(s.call("sync_push_outbox", config({{"device_id", "till-7"}})));
  EXPECT_EQ(stopped["sent"], 1);
  EXPECT_EQ(stopped["auth_expired"], true);
  // The sale before the refusal is accepted; the jobs after it have no outcome.
  ASSERT_EQ(stopped["outcomes"].size(), 2u) << stopped.dump(1);
  EXPECT_EQ(stopped["outcomes"][0]["outcome"], "sent");
  EXPECT_EQ(stopped["outcomes"][1]["job_id"], 2);
  EXPECT_EQ(stopped["outcomes"][1]["outcome"], "auth_expired");
  // The refused job and the two behind it look untouched: no failure kind, no try counted, and
  // syncing_since back to null, so nothing still marks them as being sent.
  EXPECT_EQ(query(s, "SELECT id, status, failure_kind, retry_count, syncing_since FROM offline_queue ORDER BY id"), json::parse(R"([
    {"id":2,"status":"pending","failure_kind":null,"retry_count":0,"syncing_since":null},
    {"id":3,"status":"pending","failure_kind":null,"retry_count":0,"syncing_since":null},
    {"id":4,"status":"pending","failure_kind":null,"retry_count":0,"syncing_since":null}])"));
  // All four jobs travelled in one request, which is why the server could act on operations 3 and
  // 4 although the push stopped at 2.
  const auto batches = shop_.requests("/api/v2/mobile-sync/push-batch/");
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0]["body"]["device_id"], "till-7");
  EXPECT_EQ(batches[0]["body"]["operations"].size(), 4u);
  EXPECT_EQ(batches[0]["body"]["operations"][0]["path"], "/api/sales/");
  // The server stored the operations after the refused one; the push put their jobs back all the same.
  EXPECT_EQ(documents("sales").size(), 2u);

  // Sends b2 for the first time with success and repeats b3 and b4, which the server already
  // stored; all three count as sent.
  const auto rest = ok(s.call("sync_push_outbox", config()));
  EXPECT_EQ(rest["sent"], 3);
  EXPECT_EQ(query(s, "SELECT id FROM offline_queue"), json::array());
  const auto records = mutations();
  ASSERT_EQ(records.size(), 4u);
  // One commit per mutation id, although b4 went out twice. Its repeat shows up as a replay, while
  // b1 was accepted in the first push and is never repeated. Without that, the second push would
  // leave a third sale.
  for (const auto& [mutation, record] : records) EXPECT_EQ(record["commits"], 1) << mutation;
  EXPECT_EQ(records.at("b1")["replays"], 0);
  EXPECT_EQ(records.at("b4")["replays"], 1);
  EXPECT_EQ(documents("sales").size(), 2u);
  EXPECT_EQ(shop_.requests("/api/v2/mobile-sync/push-batch/").size(), 2u);
  EXPECT_EQ(s.finish(), 0);
}

TEST_F(PushShopEndToEnd, AClientItsSaleAndAnExpenseWithTwoFiles) {
  InvokeSession s(environment());
  create_tables(s);
  queue(s, 1, "client", "c1", {{"id", "offline-c1"}, {"client_name", "سعيد"}});
  // Refers to the client by the local id of job 1, so the push has to swap in the server's id
  // before the sale goes out.
  queue(s, 2, "sale", "s1", {{"id", "offline-s1"}, {"client", "offline-c1"}, {"amount", "10.005"}, {"fund", 1},
                             {"payment_type", "credit"}, {"items", {{{"id", "offline-i1"}, {"product", 1}, {"quantity", 3}}}}});
  // The edit's target is the sale's local id, given as the job's entity and not in its payload; it
  // ends up in the request path checked at the end of the test.
  queue(s, 3, "sale_edit", "s1e", {{"note", "تعديل"}}, "u1", "offline-s1");
  queue(s, 4, "expense", "e1", {{"amount", "5"}, {"fund", 1}, {"note", "line\nbreak"}});
  // Belongs to another user. The push below is limited to u1, so this job must stay pending, which
  // also explains 4 sent out of 5 queued.
  queue(s, 5, "expense", "other", {{"amount", "1"}, {"fund", 1}}, "u2");
  // Files are tied to their job by its client uuid, here e1, not by the queue's row id. Each data
  // string is eight base64 characters with one padding sign, which makes 5 bytes, the size
  // expected of both attachments.
  sql(s, {"INSERT INTO queue_files (id, job_client_uuid, field, filename, mime_type, data_base64, created_at) VALUES "
          "('f1', 'e1', 'receipt', 'r.png', 'image/png', 'aGVsbG8=', 1), ('f2', 'e1', 'scan', 's.pdf', '', 'd29ybGQ=', 2)"});
  const auto result = ok(s.call("sync_push_outbox", config({{"user_id", "u1"}})));
  EXPECT_EQ(result["sent"], 4);
  EXPECT_EQ(query(s, "SELECT id, status FROM offline_queue"), json::parse(R"([{"id":5,"status":"pending"}])"));
  // The files go away together with their accepted job; rows left behind would have no job to
  // belong to.
  EXPECT_EQ(query(s, "SELECT COUNT(*) AS n FROM queue_files"), json::parse(R"([{"n":0}])"));

  // The new client is taken from the end of the list because the shop has clients of its own, such
  // as client 1 used by other tests.
  const auto client = documents("clients").back();
  const auto sale = documents("sales")[0];
  EXPECT_EQ(client["local_id"], "offline-c1");
  EXPECT_EQ(sale["client"], client["id"].dump());
  // Queued as 10.005 and stored with two decimals, the half rounded up.
  EXPECT_EQ(sale["amount"], "10.01");
  EXPECT_EQ(sale["note"], "تعديل");
  EXPECT_EQ(sale["client_uuid"], "s1");
  EXPECT_EQ(result["new_aliases"]["offline-s1"], sale["id"].dump());
  const auto expense = documents("expenses")[0];
  // The line break has to survive the form encoding, since this expense is sent with files.
  EXPECT_EQ(expense["note"], "line\nbreak");
  EXPECT_EQ(expense["attachments"], json::parse(R"([
    {"field":"receipt","filename":"r.png","content_type":"image/png","size":5},
    {"field":"scan","filename":"s.pdf","content_type":"application/octet-stream","size":5}])"));
  EXPECT_EQ(shop_.requests("/api/sales/" + sale["id"].dump() + "/edit_sale/").size(), 1u);
  EXPECT_EQ(s.finish(), 0);
}

// One job of every type the outbox knows, edits and cancels naming the
// local ids of the creates before them: each reaches its endpoint.
TEST_F(PushShopEndToEnd, EveryJobTypeReachesItsEndpoint) {
  // Used both as the cheque's own id and as the target of its later jobs. It lacks the "L-" prefix
  // of the other local ids, so the check on request paths at the end does not object to it.
  const std::string kChequeId = "5f0c1a7e-0000-4000-8000-00000000c0de";
  const auto open_shift = api_post("shifts/", {{"opening_float", "10.00"}});
  const std::string shift = open_shift["id"].dump();
  const json money = {{"amount", "2.00"}, {"fund", 1}};
  const json note = {{"note", "ملاحظة"}};
  // A delete names the price by its id: one the server holds before the push.
  const auto price = api_post("clients/1/prices/set/", {{"product", 1}, {"price", "4.00"}});
  // type, payload, entity (a local id of an earlier create, or a seeded id)
  const std::vector<std::tuple<std::string, json, std::string>> jobs = {
      {"sale", {{"id", "L-sale"}, {"amount", "2.00"}, {"fund", 1}}, ""},
      {"sale_edit", note, "L-sale"},
      {"sale_note_edit", note, "L-sale"},
      {"sale_return", {{"id", "L-ret"}, {"total_amount", "1.00"}, {"fund", 1}, {"items", {{{"product", 1}, {"quantity", 1}, {"price", "1.00"}}}}}, ""},
      {"sale_return_edit", note, "L-ret"},
      {"sale_return_cancel", json::object(), "L-ret"},
      {"sale_cancel", json::object(), "L-sale"},
      {"payment", {{"id", "L-pay"}, {"client", 1}, {"amount", "2.00"}, {"fund", 1}}, ""},
      {"payment_edit", note, "L-pay"},
      {"payment_note_edit", note, "L-pay"},
      {"payment_cancel", json::object(), "L-pay"},
      {"payment_mixed", {{"client", 1}, {"lines", {{{"amount", "1.00"}, {"fund", 1}}}}}, ""},
      {"supplier_payment", {{"id", "L-sp"}, {"supplier", 1}, {"amount", "2.00"}, {"fund", 1}}, ""},
      {"supplier_payment_edit", note, "L-sp"},
      {"supplier_payment_cancel", json::object(), "L-sp"},
      {"supplier_payment_mixed", {{"supplier", 1}, {"lines", {{{"amount", "1.00"}, {"fund", 1}}}}}, ""},
      {"expense", {{"id", "L-exp"}, {"amount", "2.00"}, {"fund", 1}}, ""},
      {"expense_edit", note, "L-exp"},
      {"expense_cancel", json::object(), "L-exp"},
      {"expense_category", {{"id", "L-ec"}, {"name", "نقل"}}, ""},
      {"expense_category_edit", {{"name", "مواصلات"}}, "L-ec"},
      {"client", {{"id", "L-cl"}, {"client_name", "زبون"}}, ""},
      {"client_edit", {{"phone", "0590000000"}}, "L-cl"},
      {"client_price_set", {{"product", 1}, {"price", "3.00"}}, "L-cl"},
      {"client_price_delete", {{"id", price["id"]}}, "1"},
      {"supplier", {{"id", "L-su"}, {"supplier_name", "مورد"}}, ""},
      {"supplier_edit", {{"phone", "1"}}, "L-su"},
      {"product", {{"id", "L-pr"}, {"product_name", "صنف"}, {"sale_price", "1.00"}}, ""},
      {"product_edit", {{"sale_price", "1.50"}}, "L-pr"},
      {"product_category", {{"id", "L-pc"}, {"name", "فئة"}}, ""},
      {"product_category_edit", {{"name", "فئة ٢"}}, "L-pc"},
      {"fund", {{"id", "L-fu"}, {"fund_name", "صندوق"}}, ""},
      {"fund_edit", {{"fund_name", "صندوق ٢"}}, "L-fu"},
      {"fund_transfer", {{"id", "L-ft"}, {"source_fund", 1}, {"dest_fund", 2}, {"amount", "1.00"}, {"dest_amount", "1.00"}}, ""},
      {"fund_transfer_cancel", json::object(), "L-ft"},
      {"fund_deposit", {{"id", "L-fd"}, {"fund", 1}, {"amount", "1.00"}}, ""},
      {"fund_deposit_cancel", json::object(), "L-fd"},
      {"purchase", {{"id", "L-pu"}, {"supplier", 1}, {"amount", "2.00"}, {"payment_type", "credit"}}, ""},
      {"purchase_edit", note, "L-pu"},
      {"purchase_cancel", json::object(), "L-pu"},
      {"purchase_return", {{"id", "L-pur"}, {"supplier", 1}, {"total_amount", "1.00"}}, ""},
      {"purchase_return_edit", note, "L-pur"},
      {"purchase_return_cancel", json::object(), "L-pur"},
      {"stock_movement", {{"product", 1}, {"quantity_delta", 1}, {"movement_type", "adjustment"}}, ""},
      {"stock_transfer", {{"id", "L-st"}, {"from_warehouse", 1}, {"to_warehouse", 2}, {"items", {{{"product", 1}, {"quantity", 1}}}}}, ""},
      {"stock_transfer_cancel", json::object(), "L-st"},
      {"shift_open", {{"id", "L-sh"}, {"opening_float", "5.00"}}, ""},
      {"cash_movement", {{"shift", "L-sh"}, {"movement_type", "drop"}, {"amount", "1.00"}}, ""},
      {"shift_close", {{"shift", "L-sh"}, {"counted_cash", "14.00"}}, ""},
      {"stocktake", {{"warehouse", 1}, {"items", json::array()}}, ""},
      {"journal_entry", {{"description", "تسوية"}, {"lines", {{{"account_id", 12}, {"debit", "1.00"}}, {{"account_id", 41}, {"credit", "1.00"}}}}}, ""},
      // A cheque keeps on the server the id the device gave it.
      {"cheque", {{"id", kChequeId}, {"amount", "9.00"}, {"cheque_number", "77"}}, ""},
      {"cheque_edit", {{"bank_name", "بنك"}}, kChequeId},
      {"cheque_clear", json::object(), kChequeId},
      {"cheque_bounce", json::object(), kChequeId},
      // A bounced cheque cannot be endorsed: endorse one of the shop's cheques still in hand.
      {"cheque_endorse", json::object(), "chq-1002"},
      {"note_create", {{"id", "L-no"}, {"text", "تذكير"}}, ""},
      {"note_delete", json::object(), "L-no"},
      {"attendance_check_in", {{"employee", 1}}, ""},
      {"attendance_check_out", {{"employee", 1}}, ""},
  };
  // Together with the check on the set of types below, this proves that no type appears twice. A
  // new job type needs its entry in the table and a higher number in all three places that say 60.
  ASSERT_EQ(jobs.size(), 60u);
  InvokeSession s(environment());
  create_tables(s);
  int id = 1;
  std::set<std::string> types;
  // Jobs are queued in table order with rising ids, and the table relies on that: a create stands
  // before the jobs that name its local id, edits before the cancel, and the cash movement before
  // the shift is closed.
  for (const auto& [type, payload, entity] : jobs) {
    types.insert(type);
    queue(s, id, type, "t" + std::to_string(id), payload, "u1", entity);
    ++id;
  }
  EXPECT_EQ(types.size(), 60u);
  const auto result = ok(s.call("sync_push_outbox", config()));
  EXPECT_EQ(result["sent"], 60) << result["outcomes"].dump(1);
  // Type and error are selected so that a job left behind names itself in the failure message.
  EXPECT_EQ(query(s, "SELECT id, type, error FROM offline_queue"), json::array());
  // The shift the open took over is the one already open; the close closed it.
  EXPECT_EQ(result["new_aliases"]["L-sh"], shift);
  EXPECT_EQ(documents("shifts")[0]["status"], "closed");
  for (const auto& record : shop_.control("GET", "mutations")) {
    // The open was refused (409 with the open shift) and taken over as a success.
    if (record["path"] == "/api/shifts/") EXPECT_EQ(record["last_status"], 409);
    else EXPECT_EQ(record["commits"], 1) << record.dump();
    // Every local id in the table apart from the cheque's starts with "L-", so finding that in a
    // path would mean a job was sent without its id being replaced by the server's.
    EXPECT_EQ(record["path"].get<std::string>().find("L-"), std::string::npos) << record.dump();
  }
  EXPECT_EQ(s.finish(), 0);
}

TEST_F(PushShopEndToEnd, ASaleMadeOfflineComesBackByPullUnderItsServerId) {
  // The mirror tables and the outbox share one database here, so the same query helper sees the
  // sale and its job.
  const std::string mirror_db = db_;
  InvokeSession s(environment());
  json statements = json::array();
  // The tables come from the app's own layout instead of SQL written out in the test, so the pull
  // meets the columns the app uses.
  for (const auto& table : offline::db::layout::local_layout().mirror_tables) {
    for (const auto& text : offline::db::layout::mirror_table_statements(table)) statements.push_back({{"sql", text}, {"params", json::array()}});
  }
  ok(s.call("execute_sqlite_batch_tx", {{"dbName", mirror_db}, {"statements", statements}}));
  create_tables(s);
  const json sync = {{"config", {{"db_name", mirror_db}, {"api_base_url", shop_.api_base()}, {"access_token", token_}}}};
  // Has to come before the offline sale is written: the later sync is expected to report mode
  // "pull", which builds on this first fill.
  ok(s.call("sync_bootstrap", sync));
  // What the page writes for a sale made offline: the pending row, its line, and the job.
  sql(s, {"INSERT INTO sales (id, client_uuid, amount, fund, local_pending) VALUES ('offline-s1', 'u-s1', '9.00', 1, 1)",
          "INSERT INTO sale_items (id, sale, product, quantity, local_pending) VALUES ('offline-i1', 'offline-s1', 2, '1', 1)"});
  // The job carries the same uuid as the pending row's client_uuid, and that value stays the same
  // while the sale's id changes from the local one to the server's.
  queue(s, 1, "sale", "u-s1", {{"id", "offline-s1"}, {"amount", "9.00"}, {"fund", 1}, {"items", {{{"id", "offline-i1"}, {"product", 2}, {"quantity", 1}}}}});
  const auto pushed = ok(s.call("sync_push_outbox", config()));
  ASSERT_EQ(pushed["sent"], 1);
  const std::string server_id = pushed["new_aliases"]["offline-s1"].get<std::string>();

  const auto pulled = ok(s.call("sync_pull", sync));
  EXPECT_EQ(pulled["mode"], "pull");
  // Searching by client_uuid would bring up both rows if the pull added the server's sale beside
  // the offline one. Exactly one may remain, under the server id and no longer pending; COALESCE
  // lets a null flag count as 0.
  EXPECT_EQ(query(s, "SELECT id, client_uuid, amount, COALESCE(local_pending, 0) AS pending FROM sales WHERE client_uuid = 'u-s1'"),
            json::array({{{"id", server_id}, {"client_uuid", "u-s1"}, {"amount", "9.00"}, {"pending", 0}}}));
  // Looks under the old and the new sale id at once, so a line left behind with the offline id
  // would appear as a second row. The cast is needed because the column holds text for an offline
  // sale and a number for a server one, hence also std::stoll in the expected row.
  EXPECT_EQ(query(s, "SELECT sale, product FROM sale_items WHERE CAST(sale AS TEXT) IN ('offline-s1', '" + server_id + "')"),
            json::array({{{"sale", std::stoll(server_id)}, {"product", 2}}}));
  EXPECT_EQ(query(s, "SELECT COUNT(*) AS n FROM offline_queue"), json::parse(R"([{"n":0}])"));
  EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace kesto::app
