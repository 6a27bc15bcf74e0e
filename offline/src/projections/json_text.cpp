#include "kesto/offline/projections/json_text.hpp"

#include <algorithm>

namespace kesto::offline::projections {

JsonTextWriter::JsonTextWriter(std::string& out)
    : serializer_(nlohmann::detail::output_adapter<char>(out), ' ', nlohmann::json::error_handler_t::replace) {}

void JsonTextWriter::write(const nlohmann::json& value) { serializer_.dump(value, false, false, 0); }

namespace {

// A key written as it is: printable ASCII with nothing to escape.
bool plain_key(std::string_view key) {
  return std::ranges::all_of(key, [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
}

}  // namespace

ObjectText::ObjectText(const nlohmann::json& object, std::span<const std::string_view> late) {
  // Written in the thread's scratch buffer and kept at its size: a
  // statement holds one per document until the answer is written.
  thread_local std::string text;
  thread_local JsonTextWriter writer(text);
  text.clear();
  text.push_back('{');
  std::size_t next = 0;
  bool first = true;
  for (const auto& [key, value] : object.items()) {
    if (!first) text.push_back(',');
    first = false;
    if (plain_key(key)) {
      text.push_back('"');
      text.append(key);
      text.append("\":");
    } else {
      writer.write(key);
      text.push_back(':');
    }
    while (next < late.size() && late[next] < key) ++next;
    if (next < late.size() && late[next] == key) {
      cuts_[next++] = static_cast<std::uint32_t>(text.size());
      continue;
    }
    writer.write(value);
  }
  text.push_back('}');
  text_.assign(text.begin(), text.end());
}

}  // namespace kesto::offline::projections
