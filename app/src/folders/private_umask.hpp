#pragma once
// The process umask while the application runs: 077, so that every file and
// folder it writes in its folders (its own, SQLite's, WebKit's) is the
// owner's only. Programs it starts for the user get the user's umask back.

#include <sys/types.h>

#include <optional>

namespace kesto::app {

// Sets the umask to 077 and remembers the one the user started the program
// with (the first time only). Call it before any thread or file is made.
void adopt_private_umask();

// The user's umask, once adopt_private_umask has run.
std::optional<mode_t> user_umask();

// Puts the user's umask back; for a child between fork and exec (fits
// GSpawnChildSetupFunc). Does nothing before adopt_private_umask.
void restore_user_umask(void* unused = nullptr);

}  // namespace kesto::app
