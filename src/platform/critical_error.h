#pragma once

#include <functional>
#include <string>

namespace quillard::platform {

// What a disk or a device reported, in the words of the critical-error prompt.
enum class CriticalFault {
  kWriteProtected,   // "Write to write protected disk"
  kNotReady,         // "Device not ready" ("Printer off-line" for the printer)
  kCrcError,         // "CRC data error"
  kSectorNotFound,   // "Sector not found"
  kOutOfPaper,       // "Printer out of paper"
  kGeneralFailure,   // "General failure"
  kAllocationTable,  // "File allocation table" / "Memory image corrupt"
};

// A disk or device error that the user is asked about. A disk error names the drive and whether it happened
// while reading or writing; a device error names the device ("PRN" for the printer).
struct CriticalError {
  bool disk = true;
  char drive = 'C';
  bool writing = false;
  std::string device;
  bool printer = false;
  CriticalFault fault = CriticalFault::kGeneralFailure;
};

// The user's answer. Fail and Ignore are offered for device errors only.
enum class CriticalAction {
  kRetry,   // try the operation again
  kIgnore,  // go on as if the operation had succeeded
  kFail,    // the operation fails and reports its error
  kAbort,   // end the program
};

// Asks the user through the installed handler (the prompt of the screen layer). Abort does not come back: it
// ends the program here through exit_program(0), so a caller sees Retry, Fail or Ignore only. Without a
// handler the answer is Fail, so that a program without a screen reports the error as it would anyway.
CriticalAction critical_error(const CriticalError& error);

using CriticalErrorHandler = std::function<CriticalAction(const CriticalError& error)>;

// Installs the handler for critical_error and returns the one it replaces. Process-wide like the halt
// handler: a disk error can arise below any object that could carry a handler.
CriticalErrorHandler set_critical_error_handler(CriticalErrorHandler handler);

// The fault a Linux errno stands for: EROFS is a write-protected disk, ENXIO, ENODEV and ENOMEDIUM a device
// not ready; for the printer, a full disk or a file too large is the printer out of paper and anything else
// that stops the output the printer off-line; everything else is a general failure.
CriticalFault critical_fault_from_errno(int err, bool printer);

// A disk error on the current drive for a failed read or write with `err`.
CriticalError disk_error(bool writing, int err);

// The printer device error for `err`.
CriticalError printer_error(int err);

}  // namespace quillard::platform
