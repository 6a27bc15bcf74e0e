#include "kesto/offline/db/names.hpp"

#include <system_error>

#include "kesto/core/str_cat.hpp"
#include "kesto/core/text.hpp"

namespace kesto::offline::db {

namespace {
constexpr std::string_view prefix = "sqlite:";

// C0 controls (line breaks and tabs included), DEL and the C1 controls
// U+0080 to U+009F: they make no file name anyone could read.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}
}  // namespace

Result<std::string> validate_database_name(std::string_view name) {
  std::string_view rest = name;
  if (rest.starts_with(prefix)) rest.remove_prefix(prefix.size());
  if (rest.empty()) return fail("SQLite database name must not be empty");
  if (core::trim_unicode_white_space(rest).size() != rest.size()) {
    return fail("SQLite database name must not contain leading or trailing whitespace");
  }
  if (rest.find_first_of(std::string_view("\0/\\:", 4)) != std::string_view::npos ||
      rest.find("..") != std::string_view::npos) {
    return fail(core::str_cat("invalid SQLite database name: ", name));
  }
  if (has_control_character(rest)) return fail("SQLite database name must not contain control characters");
  const std::filesystem::path path(rest);
  if (path.is_absolute()) return fail(core::str_cat("absolute SQLite database path is not allowed: ", name));
  if (std::distance(path.begin(), path.end()) != 1 || path.filename() != path || path == "." ||
      path.has_root_path()) {
    return fail(core::str_cat("invalid SQLite database filename: ", name));
  }
  return std::string(rest);
}

Result<std::filesystem::path> resolve_database_path(const std::filesystem::path& config_dir,
                                                    std::string_view name) {
  auto file = validate_database_name(name);
  if (!file) return std::unexpected(std::move(file.error()));
  std::error_code ec;
  std::filesystem::create_directories(config_dir, ec);
  if (ec) return fail(core::str_cat("failed to create app config directory: ", ec.message()));
  return config_dir / *file;
}

std::filesystem::path database_registry_key(const std::filesystem::path& database_path) {
  const auto folder = database_path.parent_path();
  const auto file = database_path.filename();
  if (folder.empty() || file.empty()) return database_path;
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(folder, ec);
  if (ec) return database_path;
  return canonical / file;
}

}  // namespace kesto::offline::db
