// What the admin commands say when the system refuses them: the system's reason with the file, and a summary
// that counts exactly the records that were stored.

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "admin/csv.h"
#include "admin/helpers.h"
#include "platform/log.h"
#include "shell/shell_fixture.h"
#include "storage/data_file.h"

namespace quillard::admin {
namespace {

using storage::testing::TempDir;
using testing::Outcome;
using quillard::testing::WatchedFileSystem;

// The admin commands run on a folder through a file system of the test's choice.
Outcome run_on(const std::string& folder, platform::FileSystem& fs, const std::vector<std::string>& args,
               const std::string& input = {}) {
  // The clock, streams and context are new for each call, so successive runs share only the folder
  // and whatever state the test has set in fs.
  platform::FakeClock clock;
  std::istringstream in(input);
  std::ostringstream out, err;
  AdminContext context{fs, clock, folder, in, out, err};
  int code = run_admin(args, context);
  return {code, out.str(), err.str()};
}

// A log that does not exist reads as an empty string, which is how the tests recognize that
// nothing was logged.
std::string log_of(const TempDir& dir) {
  std::ifstream in(dir.file(std::string(platform::kLogFileName)));
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The records COPY.DAT holds, as its header counts them: slots less deleted ones.
std::uint32_t live_copies(const TempDir& dir) {
  std::vector<unsigned char> bytes = storage::testing::read_bytes(dir.file("COPY.DAT"));
  // Decoding needs a whole header, so a shorter file counts as holding no records.
  if (bytes.size() < storage::kHeaderSize) return 0;
  return storage::DataHeader::decode(bytes.data()).live();
}

std::string copy_rows(int count, std::size_t memo_length) {
  std::string text = "COP:CLIENT,MEMO\r\n";
  for (int i = 0; i < count; ++i) {
    // Multiplying by 37, which has no factor in common with 1000, keeps the names distinct for the
    // first 1000 rows while their order jumps about: row 27 is Client 1999 and row 28 is Client
    // 1036. Keys therefore do not arrive sorted.
    text += "Client " + std::to_string(1000 + (i * 37) % 1000) + "," + std::string(memo_length, static_cast<char>('a' + i % 26)) +
            "\r\n";
  }
  return text;
}

struct Refusal {
  const char* name;
  // Runs before the command under test. It gets both layers: watched refuses named files with a
  // chosen errno, and faulty, built on top of it, limits the disk space.
  std::function<void(const TempDir&, WatchedFileSystem&, platform::FaultyFileSystem&)> prepare;
  std::vector<std::string> args;
  std::string input;
  std::string err;  // what standard error says
  std::string log;  // the line the failure log gets, without date and process; empty: none
};

TEST(AdminFailures, TheSystemsReasonIsPrintedWithTheFile) {
  const std::vector<Refusal> cases{
      {"a full disk while the memo is written",
       [](const TempDir& dir, WatchedFileSystem& watched, platform::FaultyFileSystem& faulty) {
         ASSERT_EQ(run_on(dir.path(), watched, {"import", "COPY"}, "COP:CLIENT\r\nFirst\r\n").code, kExitDone);
         faulty.disk_space(100);
       },
       {"import", "COPY"},
       copy_rows(1, 1000),
       "quillard import: line 2: COPY.MEM: no space left on the device; its record was not stored; the rows "
       "after it were not read\n",
       "COPY.MEM: no space left on the device"},
      {"a full disk while the files are made",
       [](const TempDir&, WatchedFileSystem&, platform::FaultyFileSystem& faulty) { faulty.disk_space(0); },
       {"import", "COPY"},
       "COP:CLIENT\r\nFirst\r\n",
       "quillard import: COPY.DAT: no space left on the device\n",
       "COPY.DAT: no space left on the device"},
      {"a data file that cannot be created",
       [](const TempDir&, WatchedFileSystem& watched, platform::FaultyFileSystem&) {
         watched.refuse_create["WRITER.DAT"] = EACCES;
       },
       {"import", "WRITER"},
       "WRI:WRITER\r\nPat\r\n",
       "quillard import: WRITER.DAT: permission denied\n",
       ""},
      {"a memo file that cannot be created",
       [](const TempDir&, WatchedFileSystem& watched, platform::FaultyFileSystem&) {
         watched.refuse_create["COPY.MEM"] = EROFS;
       },
       {"import", "COPY"},
       "COP:CLIENT\r\nFirst\r\n",
       "quillard import: COPY.MEM: the file system is read-only\n",
       "COPY.MEM: the file system is read-only"},
      {"a key file that cannot be opened for an export",
       [](const TempDir& dir, WatchedFileSystem& watched, platform::FaultyFileSystem&) {
         // The import has to come before the refusal, since it is what makes the key file that the
         // export then fails to open.
         ASSERT_EQ(run_on(dir.path(), watched, {"import", "PRODUCT"}, "PRO:PRODUCT\r\nTires\r\n").code,
                   kExitDone);
         watched.refuse["PRODUCT.K01"] = EACCES;
       },
       {"export", "PRODUCT"},
       "",
       "quillard export: PRODUCT.K01: permission denied\n",
       ""},
  };
  for (const Refusal& c : cases) {
    // A new folder and new file systems for each case keep one case's refusals, space limit and
    // log out of the next.
    TempDir dir;
    WatchedFileSystem watched;
    platform::FaultyFileSystem faulty(watched);
    c.prepare(dir, watched, faulty);
    // The command runs through the outer layer, so refusals set on watched and the limit set on
    // faulty both take effect.
    Outcome outcome = run_on(dir.path(), faulty, c.args, c.input);
    EXPECT_NE(outcome.code, kExitDone) << c.name;
    EXPECT_EQ(outcome.err, c.err) << c.name;
    if (c.log.empty()) {
      EXPECT_EQ(log_of(dir), "") << c.name;
    } else {
      // Searches for the end of the line only, because the date in front of it varies. The process
      // number is the test's own, as run_admin is called directly.
      EXPECT_NE(log_of(dir).find(" pid " + std::to_string(::getpid()) + " " + c.log + "\n"), std::string::npos)
          << c.name << ": " << log_of(dir);
    }
  }
}

TEST(AdminFailures, CheckNamesTheSystemsReasonForAFileItCannotOpen) {
  TempDir dir;
  WatchedFileSystem watched;
  ASSERT_EQ(run_on(dir.path(), watched, {"import", "COPY"}, "COP:CLIENT\r\nFirst\r\n").code, kExitDone);
  // Set only after the import has finished, so the key file exists and just its opening fails. The
  // check reports this on standard output, not on standard error.
  watched.refuse["COPY.K02"] = EACCES;
  Outcome checked = run_on(dir.path(), watched, {"check"});
  EXPECT_NE(checked.out.find("COPY.K02: cannot be opened: permission denied\n"), std::string::npos)
      << checked.out;
}

// A disk that fills at any point of an import: the summary counts exactly the records the file holds
// afterwards, whichever write of the last ADD the disk ran out on (the memo, the slot, a key node).
TEST(AdminFailures, TheSummaryCountsExactlyTheRecordsStoredWhereverTheDiskFills) {
  // The memos alone come to 60 times 300, or 18,000 characters. Of the limits tried below, 55 are
  // under that figure, which is more than the 50 stops demanded at the end.
  const std::string rows = copy_rows(60, 300);
  int stopped = 0, stored_by_the_last = 0;
  for (std::int64_t space = 0; space <= 40'000; space += 333) {
    TempDir dir;
    platform::PosixFileSystem posix;
    // Importing just the header line, before the limited file system exists, keeps the setup from
    // using up the space being measured.
    ASSERT_EQ(run_on(dir.path(), posix, {"import", "COPY"}, "COP:CLIENT\r\n").code, kExitDone);
    platform::FaultyFileSystem faulty(posix);
    faulty.disk_space(space);
    Outcome imported = run_on(dir.path(), faulty, {"import", "COPY"}, rows);
    if (imported.code == kExitDone) continue;  // it all fitted
    ++stopped;
    ASSERT_EQ(imported.code, kExitHalt) << space << imported.err;
    std::uint32_t added = 0;
    // The summary has to be printed even when the import halts. Requiring one conversion keeps a
    // missing summary from passing as a count of zero.
    ASSERT_EQ(std::sscanf(imported.out.c_str(), "quillard import: %u", &added), 1) << imported.out;
    EXPECT_EQ(added, live_copies(dir)) << "disk space " << space << "\n" << imported.out << imported.err;
    // The failing row may or may not have been stored. The message for the other outcome says "was
    // not stored", so this search does not match it.
    if (imported.err.find("its record was stored") != std::string::npos) ++stored_by_the_last;
    EXPECT_NE(imported.err.find("no space left on the device"), std::string::npos) << imported.err;
  }
  // Without these two floors the test could pass while checking nothing: if no import ran out of
  // space, every round would leave at the continue above.
  EXPECT_GT(stopped, 50);
  EXPECT_GT(stored_by_the_last, 0) << "no case ran out of space after the record was stored";
}

}  // namespace
}  // namespace quillard::admin
