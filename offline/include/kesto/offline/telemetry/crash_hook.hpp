#pragma once
// The crash hook: every fatal error of the process leaves one
// "native_crash" record in the crash file before the process goes on as it
// would have without the hook.
//
// - std::terminate: the current exception's message (else "unknown
//   panic") is recorded, then the previous terminate handler runs.
// - Fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT), on an
//   alternate signal stack: the record is written with async-signal-safe
//   calls only, without the lock and without allocating; then the previous
//   action is restored and the signal raised again, so the process ends as
//   before. The abort() of the terminate handler adds no second record.
// - Exceptions that escape a command body or a runtime job: recorded, and
//   their message written to standard error; the process goes on.
//
// On a thread whose folder-resolution flag is set the hook records nothing
// and writes nothing to standard error; a terminate or a fatal signal still
// ends the process (a quiet abort, or the signal's default action). Without
// a telemetry context nothing is recorded.

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace kesto::offline::telemetry {

// Installs the terminate handler and the signal handlers; only the first
// call in the process has an effect. Prepares the calling thread as
// prepare_thread_for_crash_hook does.
void install_crash_hook();

// Gives the calling thread its own alternate signal stack (once per
// thread), so that a stack overflow there still reaches the hook.
void prepare_thread_for_crash_hook();

// For an exception caught where it would otherwise have ended a command or
// a job: records it and writes its message to standard error. `where` is
// the place that caught it.
void report_escaped_exception(std::exception_ptr error,
                              std::source_location where = std::source_location::current());

// What a thrown value says: what() of a std::exception, a thrown text, or
// "unknown panic".
std::string exception_message(std::exception_ptr error);

// "file:line:column"
std::string format_location(const std::source_location& where);

}  // namespace kesto::offline::telemetry
