/*
 * Turns the path text stored for a blob into a file path under the data folder's blob root.
 * resolve_blob_path first checks the text alone, then splits it into tenant and file, and last
 * looks at the disk to see where existing links lead. Nothing is created, and the result may name
 * a file that does not exist yet.
 */
#include "kesto/offline/blobs/blob_paths.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "kesto/core/text.hpp"
#include "kesto/offline/blobs/blob_names.hpp"

namespace kesto::offline::blobs {
namespace fs = std::filesystem;
namespace {

// The names of a relative path split at "/": empty names vanish, and so
// does "." anywhere but in front, where it stays to be refused.
std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // For "t//f" the pieces are "t", "" and "f", and the empty one is dropped; a trailing "/"
  // vanishes the same way, so "t/f/" also gives two names.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view name = path.substr(start, end - start);
    if (!name.empty() && (name != "." || components.empty())) components.push_back(name);
    start = end + 1;
  }
  return components;
}

bool exists_on_disk(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// Compares whole path components, not characters, so "/d/store2" does not count as inside
// "/d/store".
bool lies_within(const fs::path& root, const fs::path& path) {
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

// Refuses a tenant folder or file that exists and resolves outside the root.
Status check_contained(const fs::path& canonical_root, const fs::path& path, std::string_view what,
                       std::string_view escape_message) {
  // A path that is not there yet passes, so that a new blob can be resolved before its first
  // write.
  if (!exists_on_disk(path)) return {};
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  if (error) return fail("failed to canonicalize " + std::string(what) + ": " + error.message());
  if (!lies_within(canonical_root, canonical)) return fail(std::string(escape_message));
  return {};
}

}  // namespace

fs::path blob_root(const fs::path& data_dir) { return data_dir / kBlobRootName; }

Result<fs::path> resolve_blob_path(const fs::path& data_dir, std::string_view stored_path) {
  const std::string quoted(stored_path);
  const std::string_view trimmed = core::trim_unicode_white_space(stored_path);
  if (trimmed.empty() || trimmed.starts_with('/') || trimmed.find_first_of(std::string_view(":\\\0", 3)) != trimmed.npos ||
      trimmed.contains("..")) {
    return fail("invalid blob path: " + quoted);
  }

  std::vector<std::string_view> components = split_components(trimmed);
  if (!components.empty() && components.front() == ".") {
    return fail("invalid path component in blob path: " + quoted);
  }
  // The root name is dropped only from three names, so a two-name path whose tenant is called like
  // the root keeps its tenant.
  if (components.size() == 3 && components.front() == kBlobRootName) components.erase(components.begin());
  if (components.size() != 2) {
    return fail("blob path must be '<tenant>/<file>' or 'queue_blobs/<tenant>/<file>': " + quoted);
  }
  const auto tenant = validate_blob_segment(components[0], "tenant");
  if (!tenant) return fail(tenant.error());
  const auto file = validate_blob_segment(components[1], "filename");
  if (!file) return fail(file.error());

  const fs::path root = blob_root(data_dir);
  const fs::path tenant_dir = root / *tenant;
  const fs::path target = tenant_dir / *file;

  // Links are allowed inside the store but must not lead out of it.
  if (exists_on_disk(root)) {
    std::error_code error;
    // Both sides of the comparison must be canonical: with a link above the root, a resolved file
    // would not start with the unresolved root.
    const fs::path canonical_root = fs::canonical(root, error);
    if (error) return fail("failed to canonicalize blob root: " + error.message());
    if (auto checked = check_contained(canonical_root, tenant_dir, "blob tenant dir",
                                       "blob tenant directory escapes queue_blobs root");
        !checked) {
      return fail(checked.error());
    }
    if (auto checked = check_contained(canonical_root, target, "blob file", "blob file escapes queue_blobs root");
        !checked) {
      return fail(checked.error());
    }
  }
  // Callers get the path as built, with its links unresolved.
  return target;
}

}  // namespace kesto::offline::blobs
