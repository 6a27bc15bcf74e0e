#include "kesto/offline/projections/json_text.hpp"

namespace kesto::offline::projections {

JsonTextWriter::JsonTextWriter(std::string& out)
    : serializer_(nlohmann::detail::output_adapter<char>(out), ' ', nlohmann::json::error_handler_t::replace) {}

void JsonTextWriter::write(const nlohmann::json& value) { serializer_.dump(value, false, false, 0); }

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
    writer.write(key);
    text.push_back(':');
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
