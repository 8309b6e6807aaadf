/*
 * Puts a failed disk or printer call to the user and settles which answers the caller can get
 * back. disk_error and printer_error build the description, with critical_fault_from_errno
 * choosing the fault; critical_error hands it to the handler held in one process-wide slot and
 * adjusts the reply. A caller that gets kRetry must repeat the operation itself.
 */
#include "platform/critical_error.h"

#include <cerrno>
#include <utility>

#include "platform/exit.h"

namespace quillard::platform {

namespace {

// A normal end: Abort on the critical-error prompt leaves with DOS exit code 0.
constexpr int kAbortExit = 0;

CriticalErrorHandler& handler_slot() {
  static CriticalErrorHandler handler;
  return handler;
}

}  // namespace

CriticalAction critical_error(const CriticalError& error) {
  // A copy is called, so a handler that installs another one while it runs does not destroy
  // itself.
  CriticalErrorHandler handler = handler_slot();
  if (!handler) return CriticalAction::kFail;
  CriticalAction action = handler(error);
  if (action == CriticalAction::kAbort) exit_program(kAbortExit);
  if (error.disk && (action == CriticalAction::kFail || action == CriticalAction::kIgnore)) {
    // A disk error offers Retry and Abort only; a handler that answers otherwise still gets the error
    // reported.
    return CriticalAction::kFail;
  }
  return action;
}

CriticalErrorHandler set_critical_error_handler(CriticalErrorHandler handler) {
  // Passing the returned handler back in restores it, and installing an empty one brings back the
  // kFail answer.
  return std::exchange(handler_slot(), std::move(handler));
}

CriticalFault critical_fault_from_errno(int err, bool printer) {
  switch (err) {
    case EROFS:
      return printer ? CriticalFault::kNotReady : CriticalFault::kWriteProtected;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return CriticalFault::kNotReady;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return printer ? CriticalFault::kOutOfPaper : CriticalFault::kGeneralFailure;
    default:
      return printer ? CriticalFault::kNotReady : CriticalFault::kGeneralFailure;
  }
}

CriticalError disk_error(bool writing, int err) {
  CriticalError e;
  e.disk = true;
  e.writing = writing;
  e.fault = critical_fault_from_errno(err, false);
  return e;
}

CriticalError printer_error(int err) {
  CriticalError e;
  e.disk = false;
  e.printer = true;
  e.device = "PRN";
  e.writing = true;
  e.fault = critical_fault_from_errno(err, true);
  return e;
}

}  // namespace quillard::platform
