#pragma once

// A station that only reads: the browser view and the due list read the data folder through the same file
// operations as every station (SHARE, SET, NEXT, GET, the header lock of each operation), but through a file
// system view that cannot create, write or remove anything, so that they never change a byte of the folder.
//
// Each request makes its own station, opens the files it needs and closes them when it is done: nothing read
// is kept from one request to the next (every request sees the other stations' changes), no two threads share
// an open file, and no file stays open between requests (a restore is not kept waiting).

#include <initializer_list>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/null_console.h"
#include "platform/page_writer.h"
#include "platform/read_only_file_system.h"
#include "platform/settings.h"
#include "program/program.h"

namespace quillard::web {

// A file that could not be read: the error code of the file operation (its text from the error table) and
// the file it named.
struct ReadFailure {
  int code = 0;
  std::string place;

  std::string text() const;
};

// Makes a run-time error (a damaged file) throw ReadFailure instead of ending the program, so that a reader
// reports it and goes on. The handler is process-wide; the commands that read without a terminal install it
// once at their start.
void install_read_failure_handler();

class ReadStation {
 public:
  // `page`: how PDF pages are laid out (read once from the environment by the command, not per request).
  ReadStation(const std::string& directory, const platform::Settings& settings,
              const platform::PageSetup& page = {});
  ~ReadStation();
  ReadStation(const ReadStation&) = delete;
  ReadStation& operator=(const ReadStation&) = delete;

  // Opens the files shared, for reading. Throws ReadFailure for the first that cannot be opened (a missing
  // file is never created, a missing key file never rebuilt).
  void open(std::initializer_list<storage::File*> files);
  // Opens all six files.
  void open_all();

  program::Program& program() { return program_; }
  storage::CopFile& COP() { return program_.COP; }
  platform::Clock& clock() { return clock_; }

 private:
  platform::PosixFileSystem posix_;
  platform::ReadOnlyFileSystem fs_{posix_};
  platform::SystemClock clock_;
  platform::NullConsole console_;
  program::Program program_;
};

}  // namespace quillard::web
