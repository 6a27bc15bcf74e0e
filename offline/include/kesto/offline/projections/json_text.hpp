#pragma once
// Answers written as JSON text row by row, for the statements whose
// answer lists every document of a party: a tree of a hundred thousand
// objects costs many times the text it stands for.

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kesto::offline::projections {

// Appends JSON texts to one string as the answers are written: no blanks,
// invalid UTF-8 replaced. One writer serves a whole answer: making one
// costs more than writing a number.
class JsonTextWriter {
 public:
  explicit JsonTextWriter(std::string& out);
  void write(const nlohmann::json& value);

 private:
  nlohmann::detail::serializer<nlohmann::json> serializer_;
};

// Room enough for the text of any number a statement writes.
inline constexpr std::size_t kMaxNumberText = 32;

// The members of an object that is only ever written, set one by one as
// on a tree (a later value of a key replaces the earlier one) without the
// tree's node and key for each member. The keys are not copied: each must
// outlive the members (a literal, a constant, or a key of a row that does).
class ObjectMembers {
 public:
  void set(std::string_view key, nlohmann::json value);

  // Appends the object's text, as the tree would be written.
  void append_to(std::string& out) const;

 private:
  friend class ObjectText;
  std::vector<std::pair<std::string_view, nlohmann::json>> members_;
};

// Texts each written once and appended to an answer once, kept in blocks
// of their own pages: a block goes back to the system as soon as every text
// in it has been appended, so that an answer written from the texts of a
// party's every document does not hold them all beside itself.
class TextStore {
 public:
  struct Place {
    std::uint32_t block = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };

  TextStore() = default;
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;
  ~TextStore();

  Place add(std::string_view text);
  std::string_view text(Place place) const;
  // The text at `place` has been appended for the last time.
  void appended(Place place);

 private:
  struct Block {
    char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::size_t held = 0;  // texts not yet appended
  };
  std::vector<Block> blocks_;
};

// The text of one object (keys in ascending byte order, as the tree keeps
// them), kept in a TextStore, some of whose values are known only later:
// the members named `late` are written with the values given when the text
// is appended.
class ObjectText {
 public:
  static constexpr std::size_t kMaxLate = 5;

  ObjectText() = default;
  // `late`: at most kMaxLate names in ascending byte order; a name the
  // object does not hold stays out of the text.
  ObjectText(const nlohmann::json& object, std::span<const std::string_view> late, TextStore& store);
  ObjectText(const ObjectMembers& object, std::span<const std::string_view> late, TextStore& store);

  // The bytes of the text without its late values.
  std::size_t size() const { return place_.size; }

  // Appends the object's text, calling write(i, out) to append the value
  // text of late[i] for each late member the object held; once for each
  // text, which the store then no longer keeps.
  template <class Write>
  void append_to(std::string& out, TextStore& store, Write&& write) const {
    const std::string_view text = store.text(place_);
    std::size_t from = 0;
    for (std::size_t i = 0; i < cuts_.size(); ++i) {
      if (cuts_[i] == kAbsent) continue;
      out.append(text.substr(from, cuts_[i] - from));
      write(i, out);
      from = cuts_[i];
    }
    out.append(text.substr(from));
    store.appended(place_);
  }

 private:
  static constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();
  TextStore::Place place_;
  std::array<std::uint32_t, kMaxLate> cuts_{kAbsent, kAbsent, kAbsent, kAbsent, kAbsent};
};

}  // namespace kesto::offline::projections
