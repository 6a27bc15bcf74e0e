#include "kesto/offline/projections/json_text.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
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

ObjectText::ObjectText(const nlohmann::json& object, std::span<const std::string_view> late, TextStore& store) {
  std::vector<Member> members;
  for (const auto& [key, value] : object.items()) members.emplace_back(key, &value);
  place_ = store.add(object_text(members, late, cuts_));
}

ObjectText::ObjectText(const ObjectMembers& object, std::span<const std::string_view> late, TextStore& store) {
  place_ = store.add(object_text(object.in_key_order(), late, cuts_));
}

namespace {

// A block's room: a few thousand statement lines.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

}  // namespace

TextStore::~TextStore() {
  for (const auto& block : blocks_) {
    if (block.data != nullptr) ::munmap(block.data, block.capacity);
  }
}

TextStore::Place TextStore::add(std::string_view text) {
  if (blocks_.empty() || blocks_.back().data == nullptr ||
      blocks_.back().capacity - blocks_.back().used < text.size()) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t capacity = std::max(kBlockBytes, (text.size() + page - 1) / page * page);
    void* data = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
    blocks_.push_back({static_cast<char*>(data), capacity, 0, 0});
  }
  Block& block = blocks_.back();
  std::memcpy(block.data + block.used, text.data(), text.size());
  const Place place{static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.used),
                    static_cast<std::uint32_t>(text.size())};
  block.used += text.size();
  ++block.held;
  return place;
}

std::string_view TextStore::text(Place place) const {
  return {blocks_[place.block].data + place.offset, place.size};
}

void TextStore::appended(Place place) {
  Block& block = blocks_[place.block];
  if (--block.held > 0 || &block == &blocks_.back()) return;
  ::munmap(block.data, block.capacity);
  block.data = nullptr;
}

}  // namespace kesto::offline::projections
