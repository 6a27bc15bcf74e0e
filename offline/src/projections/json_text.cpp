#include "kesto/offline/projections/json_text.hpp"

#include <algorithm>
#include <numeric>

namespace kesto::offline::projections {

JsonTextWriter::JsonTextWriter(std::string& out)
    : serializer_(nlohmann::detail::output_adapter<char>(out), ' ', nlohmann::json::error_handler_t::replace) {}

void JsonTextWriter::write(const nlohmann::json& value) { serializer_.dump(value, false, false, 0); }

namespace {

// A text written as it is: printable ASCII with nothing to escape.
bool plain_text(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
}

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  out.append(text);
  out.push_back('"');
}

}  // namespace

void ObjectMembers::set(std::string_view key, nlohmann::json value) {
  for (auto& [own, held] : members_) {
    if (own == key) {
      held = std::move(value);
      return;
    }
  }
  // Room for a statement line's members at the first: none when unused.
  if (members_.empty()) members_.reserve(24);
  members_.emplace_back(key, std::move(value));
}

std::vector<std::pair<std::string_view, const nlohmann::json*>> ObjectMembers::in_key_order() const {
  // A statement sets the same keys in the same order for each line of a
  // kind: the order found for the last keys serves again while they match.
  thread_local std::vector<std::string> last_keys;
  thread_local std::vector<std::size_t> last_order;
  const bool same = std::ranges::equal(last_keys, members_, {}, {}, &std::pair<std::string_view, nlohmann::json>::first);
  if (!same) {
    last_keys.clear();
    for (const auto& [key, value] : members_) last_keys.emplace_back(key);
    last_order.resize(members_.size());
    std::iota(last_order.begin(), last_order.end(), std::size_t{0});
    std::ranges::sort(last_order, [&](std::size_t a, std::size_t b) { return last_keys[a] < last_keys[b]; });
  }
  std::vector<std::pair<std::string_view, const nlohmann::json*>> order;
  order.reserve(members_.size());
  for (const std::size_t i : last_order) order.emplace_back(members_[i].first, &members_[i].second);
  return order;
}

namespace {

using Member = std::pair<std::string_view, const nlohmann::json*>;

// The text of `members` (in ascending byte order of their keys) in the
// thread's scratch buffer, kept at its size; the late members' places in
// `cuts` as ObjectText keeps them.
const std::string& object_text(std::span<const Member> members, std::span<const std::string_view> late,
                               std::span<std::uint32_t> cuts) {
  thread_local std::string text;
  thread_local JsonTextWriter writer(text);
  text.clear();
  text.push_back('{');
  std::size_t next = 0;
  bool first = true;
  for (const auto& [key, value] : members) {
    if (!first) text.push_back(',');
    first = false;
    if (plain_text(key)) {
      append_quoted(text, key);
    } else {
      writer.write(key);
    }
    text.push_back(':');
    while (next < late.size() && late[next] < key) ++next;
    if (next < late.size() && late[next] == key) {
      cuts[next++] = static_cast<std::uint32_t>(text.size());
      continue;
    }
    // Most texts of a line (ids, dates, kinds) need no escaping: written
    // without the serializer's walk through their characters.
    if (value->is_string() && plain_text(value->get_ref<const std::string&>())) {
      append_quoted(text, value->get_ref<const std::string&>());
    } else {
      writer.write(*value);
    }
  }
  text.push_back('}');
  return text;
}

}  // namespace

void ObjectMembers::append_to(std::string& out) const { out += object_text(in_key_order(), {}, {}); }

ObjectText::ObjectText(const nlohmann::json& object, std::span<const std::string_view> late) {
  std::vector<Member> members;
  for (const auto& [key, value] : object.items()) members.emplace_back(key, &value);
  // Kept at its size: a statement holds one per document until the answer is written.
  text_ = object_text(members, late, cuts_);
}

ObjectText::ObjectText(const ObjectMembers& object, std::span<const std::string_view> late) {
  text_ = object_text(object.in_key_order(), late, cuts_);
}

}  // namespace kesto::offline::projections
