#include "kesto/offline/projections/json_text.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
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
    // Keys of one length mostly differ in their first byte.
    if (own.size() == key.size() && (own.empty() || own.front() == key.front()) && own == key) {
      held = std::move(value);
      return;
    }
  }
  // Room for a statement line's members at the first: none when unused.
  if (members_.empty()) members_.reserve(24);
  members_.emplace_back(key, std::move(value));
}

namespace {

using Member = std::pair<std::string_view, const nlohmann::json*>;

// How an object with given keys (in the order they were set) and late
// members is written: its keys in ascending byte order, the text before
// each value ({"key": or ,"key":) and, for a late member, its place in the
// late names.
struct Layout {
  std::vector<std::string> keys;
  std::vector<std::string> late;
  std::vector<std::size_t> order;  // into keys
  std::vector<std::string> heads;  // by place in order
  std::vector<std::size_t> late_of;  // by place in order; kNotLate for a value written now
};

constexpr std::size_t kNotLate = std::numeric_limits<std::size_t>::max();

bool same_keys(const Layout& layout, std::span<const Member> members, std::span<const std::string_view> late) {
  return std::ranges::equal(layout.keys, members, {}, {}, &Member::first) && std::ranges::equal(layout.late, late);
}

Layout layout_of(std::span<const Member> members, std::span<const std::string_view> late) {
  Layout layout;
  for (const auto& [key, value] : members) layout.keys.emplace_back(key);
  for (const auto name : late) layout.late.emplace_back(name);
  layout.order.resize(members.size());
  std::iota(layout.order.begin(), layout.order.end(), std::size_t{0});
  std::ranges::stable_sort(layout.order, [&](std::size_t a, std::size_t b) { return layout.keys[a] < layout.keys[b]; });
  std::string head;
  JsonTextWriter writer(head);
  for (std::size_t place = 0; place < layout.order.size(); ++place) {
    const std::string& key = layout.keys[layout.order[place]];
    head.assign(place == 0 ? "{" : ",");
    if (plain_text(key)) {
      append_quoted(head, key);
    } else {
      writer.write(key);
    }
    head.push_back(':');
    layout.heads.push_back(head);
    const auto found = std::ranges::find(layout.late, key);
    layout.late_of.push_back(found == layout.late.end() ? kNotLate
                                                        : static_cast<std::size_t>(found - layout.late.begin()));
  }
  return layout;
}

// The layout of `members`: a statement writes the same few kinds of object
// many times, so the layouts last made serve again while their keys match.
const Layout& layout_for(std::span<const Member> members, std::span<const std::string_view> late) {
  constexpr std::size_t kKept = 8;
  thread_local std::vector<Layout> kept;
  thread_local std::size_t next = 0;
  for (const auto& layout : kept) {
    if (same_keys(layout, members, late)) return layout;
  }
  if (kept.size() < kKept) {
    kept.push_back(layout_of(members, late));
    return kept.back();
  }
  Layout& slot = kept[next];
  next = (next + 1) % kKept;
  slot = layout_of(members, late);
  return slot;
}

// The text of `members` in the thread's scratch buffer, kept at its size;
// the late members' places in `cuts` as ObjectText keeps them.
const std::string& object_text(std::span<const Member> members, std::span<const std::string_view> late,
                               std::span<std::uint32_t> cuts) {
  thread_local std::string text;
  thread_local JsonTextWriter writer(text);
  const Layout& layout = layout_for(members, late);
  text.clear();
  if (members.empty()) text.push_back('{');
  for (std::size_t place = 0; place < layout.order.size(); ++place) {
    text += layout.heads[place];
    if (layout.late_of[place] != kNotLate) {
      cuts[layout.late_of[place]] = static_cast<std::uint32_t>(text.size());
      continue;
    }
    const nlohmann::json& value = *members[layout.order[place]].second;
    // Most texts of a line (ids, dates, kinds) need no escaping: written
    // without the serializer's walk through their characters.
    if (value.is_string() && plain_text(value.get_ref<const std::string&>())) {
      append_quoted(text, value.get_ref<const std::string&>());
    } else {
      writer.write(value);
    }
  }
  text.push_back('}');
  return text;
}

std::vector<Member> members_of(const std::vector<std::pair<std::string_view, nlohmann::json>>& members) {
  std::vector<Member> list;
  list.reserve(members.size());
  for (const auto& [key, value] : members) list.emplace_back(key, &value);
  return list;
}

}  // namespace

void ObjectMembers::append_to(std::string& out) const { out += object_text(members_of(members_), {}, {}); }

ObjectText::ObjectText(const nlohmann::json& object, std::span<const std::string_view> late, TextStore& store) {
  std::vector<Member> members;
  for (const auto& [key, value] : object.items()) members.emplace_back(key, &value);
  place_ = store.add(object_text(members, late, cuts_));
}

ObjectText::ObjectText(const ObjectMembers& object, std::span<const std::string_view> late, TextStore& store) {
  place_ = store.add(object_text(members_of(object.members_), late, cuts_));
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
    // Its pages are all written: made at once rather than one fault each.
    void* data = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
    blocks_.push_back({static_cast<char*>(data), capacity, 0, 0});
  }
  Block& block = blocks_.back();
  if (!text.empty()) std::memcpy(block.data + block.used, text.data(), text.size());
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
