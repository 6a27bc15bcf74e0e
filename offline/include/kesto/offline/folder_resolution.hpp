#pragma once
// The per-thread flag that is set while the shell resolves an application
// folder. The crash hook checks it first and stays silent when it is set,
// so a fatal error inside the resolver leaves no crash record.

namespace kesto::offline {

// The calling thread's flag.
bool folder_resolution_in_progress();

// Sets the calling thread's flag and answers its former value.
bool begin_crash_hook_suppression();

// Puts back the value that begin_crash_hook_suppression() answered.
void end_crash_hook_suppression(bool previous);

}  // namespace kesto::offline
