/*
 * Answers a mirror request with one slice of rows per label and a cursor saying where the next
 * slice starts. request_of() brings a POST body and a GET query to the same JSON shape, and page()
 * works from that alone. No position is kept between requests: it travels in the cursor the client
 * sends back.
 */
#pragma once
// A shop server's mirror endpoints for the loopback server: rows per label,
// served in pages from the offset the label's cursor carries.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "loopback_server.hpp"

namespace kesto::offline::testing {

struct MirrorFeed {
  std::map<std::string, std::vector<nlohmann::json>> rows;
  std::string server_time = "2024-05-01T00:00:00Z";
  std::optional<std::string> min_valid_cursor;

  // The page request, from a POST body or a GET query.
  static nlohmann::json request_of(const LoggedRequest& r) {
    if (r.method == "POST") return r.json_body();
    nlohmann::json body = {{"cursors", nlohmann::json::parse(r.param("cursors"), nullptr, false)},
                           {"page_size", std::stoull(r.param("page_size"))}};
    if (const auto labels = r.param("labels"); !labels.empty()) {
      body["labels"] = nlohmann::json::array();
      std::size_t start = 0;
      // The bound is inclusive so that a trailing comma still yields its empty last label: "a,"
      // gives "a" and "".
      while (start <= labels.size()) {
        const auto comma = labels.find(',', start);
        body["labels"].push_back(labels.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    return body;
  }

  Reply page(const LoggedRequest& r) const {
    const auto request = request_of(r);
    std::vector<std::string> labels;
    if (request.contains("labels")) {
      for (const auto& l : request["labels"]) labels.push_back(l.get<std::string>());
    } else {
      // A request without labels asks for all of them, in the map's sorted order.
      for (const auto& [label, list] : rows) labels.push_back(label);
    }
    const std::size_t size = request["page_size"].get<std::size_t>();
    nlohmann::json results = nlohmann::json::object();
    for (const auto& label : labels) {
      const auto list = rows.find(label);
      // A label the feed does not know is left out of the results rather than reported.
      if (list == rows.end()) continue;
      std::size_t offset = 0;
      // A cursor is a pair of server time and offset, and just the offset is used. Without a
      // cursor the label starts at row 0.
      if (const auto& cursors = request["cursors"]; cursors.contains(label)) offset = std::stoull(cursors[label][1].get<std::string>());
      const std::size_t end = std::min(list->second.size(), offset + size);
      nlohmann::json entry = {{"rows", nlohmann::json::array()}};
      for (std::size_t i = offset; i < end; ++i) entry["rows"].push_back(list->second[i]);
      // With 5 rows and a page size of 2 the pages end at 2, 4 and 5: the first two carry
      // next_cursor, the last resume_cursor. A full page that ends exactly at the last row also
      // gets resume_cursor.
      entry[end < list->second.size() ? "next_cursor" : "resume_cursor"] = {server_time, std::to_string(end)};
      results[label] = std::move(entry);
    }
    nlohmann::json reply = {{"server_time", server_time}, {"results", results}};
    if (min_valid_cursor) reply["min_valid_cursor"] = *min_valid_cursor;
    return Reply::json(reply);
  }
};

}  // namespace kesto::offline::testing
