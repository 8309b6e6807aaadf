#pragma once

#include <string_view>

namespace quillard::platform {

// The program's error codes. 1-18 are the DOS error codes; the others are the run time's own.
inline constexpr int kNoError = 0;
inline constexpr int kInvalidFunction = 1;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInsufficientMemory = 8;
inline constexpr int kUnknownDosError = 14;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kDataFileMismatch = 27;
inline constexpr int kFileLocked = 32;
inline constexpr int kRecordNotAvailable = 33;
inline constexpr int kEndOfFile = 34;
inline constexpr int kRecordNotFound = 35;
inline constexpr int kInvalidDataFile = 36;
inline constexpr int kFileNotOpen = 37;
inline constexpr int kInvalidKeyFile = 38;
inline constexpr int kCreatesDuplicateKey = 40;
inline constexpr int kInvalidKeyDeclaration = 42;
inline constexpr int kRecordAlreadyHeld = 43;
inline constexpr int kInvalidFilename = 45;
inline constexpr int kKeyFileMustBeRebuilt = 46;
inline constexpr int kInvalidRecordDeclaration = 47;
inline constexpr int kFileAlreadyOpen = 51;
inline constexpr int kNoCreateAttribute = 54;
inline constexpr int kLogoutAlreadyActive = 59;
inline constexpr int kInvalidMemoFile = 60;
inline constexpr int kExclusiveAccessRequired = 63;
inline constexpr int kSharingViolation = 64;
inline constexpr int kInvalidFileExtension = 66;
inline constexpr int kFileOpenedReadOnly = 67;
inline constexpr int kUserAbortedByControlBreak = 70;
inline constexpr int kCriticalErrorAbort = 71;
inline constexpr int kRunTimeHalt = 72;

// DOS extended error numbers that are not error codes of the table.
inline constexpr int kDosSharingViolation = 32;
inline constexpr int kDosLockViolation = 33;

// The message of an error code: empty for 0 and 28, "UNKNOWN ERROR" above 72 (and below 0).
std::string_view error_text(int code);

// The DOS error number for a Linux errno (ENOENT 2, ENOTDIR 3, EMFILE 4, EACCES 5, ...); 14 for anything
// else.
int dos_error_from_errno(int err);

}  // namespace quillard::platform
