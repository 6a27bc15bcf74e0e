#pragma once

#include <string_view>

namespace kesto::offline::db::layout {

// The text of schema/local_database.json (generated at build time).
extern const std::string_view local_database_json;

}  // namespace kesto::offline::db::layout
