#pragma once
// Keeps a shop's data to the account that runs the program: the two
// application folders hold every database, attachment, backup, the web
// view's storage (with the sign-in tokens) and the telemetry.

#include "folders/app_folders.hpp"
#include "kesto/core/result.hpp"

namespace kesto::app {

// Run once at start, before the web view, the databases or any child
// process: adopts the private umask (077), then narrows each application
// folder that already exists to owner-only bits (never widening them). A
// folder that does not exist yet is left to its callers, who create it
// under that umask. A folder the resolver cannot name is left to the
// commands that need it, which report it themselves.
// Errors: "the application folder PATH belongs to another user (NAME, uid
// N), not to this one (NAME, uid N): ...", "cannot make the application
// folder PATH private: CAUSE".
Status make_app_folders_private(const PathResolver& resolver);

}  // namespace kesto::app
