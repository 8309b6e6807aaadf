/*
 * Turns error numbers into the program's codes, and codes into message texts. The errno of a
 * failed system call goes through dos_error_from_errno to a DOS number, which error_text accepts
 * like any other code because both share one numbering. The two lookups read constant tables, keep
 * no state and have an answer for input they do not know.
 */
#include "platform/error_codes.h"

#include <cerrno>
#include <iterator>

namespace quillard::platform {

namespace {

// The position in the list is the code, so adding or removing a text in the middle would shift all
// the later ones; the empty entry at 28 holds its place. For example, kEndOfFile is 34 and finds
// "END OF FILE".
constexpr std::string_view kTexts[] = {
    "",
    "INVALID FUNCTION NUMBER",
    "FILE NOT FOUND",
    "PATH NOT FOUND",
    "TOO MANY OPEN FILES",
    "ACCESS DENIED",
    "INVALID HANDLE",
    "MEMORY CORRUPTED",
    "INSUFFICIENT MEMORY",
    "INVALID MEMORY BLOCK ADDRESS",
    "INVALID ENVIRONMENT",
    "INVALID FORMAT",
    "INVALID ACCESS CODE",
    "INVALID DATA",
    "UNKNOWN DOS ERROR",
    "INVALID DRIVE",
    "CAN'T DELETE CURRENT DIRECTORY",
    "NOT SAME DEVICE",
    "NO MORE FILES",
    "MODULE NOT FOUND",
    "PROCEDURE OR FUNCTION NOT FOUND",
    "SUBSCRIPT OUT OF RANGE",
    "INCORRECT NUMBER OF PARAMETERS",
    "DEFINED AS FUNCTION IN BINARY MODULE",
    "DEFINED AS PROCEDURE IN BINARY MODULE",
    "EXTERNAL PARAMETER NOT PASSED",
    "FLOATING POINT EXCEPTION ERROR",
    "DATA FILE DOES NOT MATCH PROGRAM",
    "",
    "RETURN LOCATION WOULD BE OVERLAID",
    "ENTRY NOT FOUND",
    "ENTRY NOT AVAILABLE",
    "FILE IS ALREADY LOCKED",
    "RECORD NOT AVAILABLE",
    "END OF FILE",
    "RECORD NOT FOUND",
    "INVALID DATA FILE",
    "FILE NOT OPEN",
    "INVALID KEY FILE",
    "TOO MANY KEYS",
    "CREATES DUPLICATE KEY",
    "MODULE NOT COMPILED WITH CURRENT GLOBAL DATA",
    "INVALID KEY DECLARATION",
    "RECORD IS ALREADY HELD",
    "INVALID VELDRAN PROGRAM",
    "INVALID FILENAME",
    "KEY FILE MUST BE REBUILT",
    "INVALID RECORD DECLARATION",
    ".SYM FILE NOT FOUND",
    "UNABLE TO LOG TRANSACTION",
    "MISSING RETURN",
    "FILE ALREADY OPEN",
    " HAS COMPILE ERRORS",
    "INVALID VELDRAN FILE",
    "NO CREATE ATTRIBUTE",
    "FILE MUST BE SHARED",
    "KEY AND FILE MISMATCH",
    "EXTERNAL PARAMETER TYPE MISMATCH",
    "NO OPEN SCREEN",
    "LOGOUT ALREADY ACTIVE",
    "INVALID MEMO FILE",
    "EXTERNAL PARAMETER EXPECTED",
    "ASK/ACCEPT IN IDLE PROCEDURE",
    "EXCLUSIVE ACCESS REQUIRED",
    "SHARING VIOLATION",
    "UNABLE TO ROLLBACK TRANSACTION",
    "INVALID FILE EXTENSION",
    "FILE OPENED READ-ONLY",
    "VIRTUAL MEMORY ERROR",
    "NORMAL END OF PROGRAM",
    "USER ABORTED BY CONTROL BREAK",
    "CRITICAL ERROR ABORT",
    "RUN TIME HALT",
};
// Catches a missing or extra text, but not two that are swapped. The last valid index is 72,
// kRunTimeHalt.
static_assert(std::size(kTexts) == 73);

struct ErrnoMapping {
  int err;
  int dos;
};

// One table from errno to the DOS numbering; what is not here is an unknown DOS error.
constexpr ErrnoMapping kErrnoTable[] = {
    {ENOENT, kFileNotFound},       {ENOTDIR, kPathNotFound},    {ENAMETOOLONG, kPathNotFound},
    {ELOOP, kPathNotFound},        {EMFILE, kTooManyOpenFiles}, {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},       {EPERM, kAccessDenied},      {EROFS, kAccessDenied},
    {EISDIR, kAccessDenied},       {EEXIST, kAccessDenied},     {ETXTBSY, kAccessDenied},
    {EBUSY, kAccessDenied},        {EAGAIN, kAccessDenied},     {EBADF, kInvalidHandle},
    {ENOMEM, kInsufficientMemory}, {EINVAL, kInvalidFunction},  {ENODEV, kInvalidDrive},
    {ENXIO, kInvalidDrive},        {EXDEV, kNotSameDevice},
};

}  // namespace

std::string_view error_text(int code) {
  if (code < 0 || code >= static_cast<int>(std::size(kTexts))) return "UNKNOWN ERROR";
  // The view points at a string literal, so it stays valid for the whole run.
  return kTexts[code];
}

// Expects the positive errno: a FileSystem result must be negated first, since -2 matches no entry
// and gives 14. 0 is not in the table either, so it gives 14 and not kNoError.
int dos_error_from_errno(int err) {
  for (const ErrnoMapping& m : kErrnoTable) {
    if (m.err == err) return m.dos;
  }
  return kUnknownDosError;
}

}  // namespace quillard::platform
