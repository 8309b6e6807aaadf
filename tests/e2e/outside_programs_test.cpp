// The outside programs run from the Utilities pull-down, headless: the files closed around the command and
// opened again as at start-up, and a backup and a restore with the shipped BACK.EXE and REST.EXE.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "built_program.h"
#include "platform/keys.h"
#include "shell/shell.h"
#include "shell/shell_fixture.h"
#include "storage/storage.h"
#include "values/text.h"

namespace quillard::testing {
namespace {

namespace key = platform::key;

// The process's current folder, PATH and standard input and output changed for one test, as the program has
// them when it runs in a data folder from a terminal: the outside programs run in the current folder, read
// their answers from standard input and write to standard output.
class ProcessScope {
 public:
  // The folder must be given as an absolute path: the input and output files are opened through it
  // after the current folder has changed, and the output is read after it has changed back.
  ProcessScope(const std::string& folder, const std::string& path, const std::string& input)
      : old_dir_(std::filesystem::current_path()) {
    // Copied into a string before setenv, which may overwrite or free the text that getenv points
    // to.
    const char* p = std::getenv("PATH");
    old_path_ = p == nullptr ? "" : p;
    ::setenv("PATH", path.c_str(), 1);
    std::filesystem::current_path(folder);
    input_file_ = folder + "/.input";
    output_file_ = folder + "/.output";
    // The temporary stream is destroyed at the end of the statement, so the answers are on disk
    // before the file is opened for reading below.
    std::ofstream(input_file_) << input;
    // Text still buffered here belongs to the test run; unflushed, it would land in the captured
    // output.
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {0, 1, 2})
      saved_[fd] = ::dup(fd);
    int in = ::open(input_file_.c_str(), O_RDONLY);
    // Descriptors 1 and 2 become duplicates of this one open file and share its write position, so
    // errors and normal output follow each other instead of overwriting.
    int out = ::open(output_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::close(in);
    ::close(out);
  }
  // Covers a scope left without a call to output(), so later tests get their folder, PATH and
  // terminal back.
  ~ProcessScope() { restore(); }

  // What the commands wrote.
  std::string output() {
    // Restoring first flushes what is still buffered into the file. It also ends the redirection,
    // so output() comes after the last command.
    restore();
    std::ifstream in(output_file_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  void restore() {
    // The destructor comes here again after output(); by then the saved descriptors are closed and
    // their numbers may belong to other files.
    if (restored_) return;
    restored_ = true;
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {0, 1, 2}) {
      ::dup2(saved_[fd], fd);
      ::close(saved_[fd]);
    }
    std::filesystem::current_path(old_dir_);
    ::setenv("PATH", old_path_.c_str(), 1);
  }

  std::filesystem::path old_dir_;
  std::string old_path_;
  std::string input_file_, output_file_;
  int saved_[3] = {-1, -1, -1};
  bool restored_ = false;
};

// The length test keeps the subtraction from wrapping below zero and refuses a bare ".DAT";
// "COPY.DAT" passes, "COPY.K01" does not.
bool is_data_file(const std::string& name) {
  return name.size() > 4 && name.substr(name.size() - 4) == ".DAT";
}

// Padded to the full 80 columns, to compare equal with a whole screen row.
std::string centred(const std::string& text) {
  return values::centre(text, 80);
}

TEST(OutsidePrograms, ABackupWithNoBackExeAnywhereReopensTheFilesAndShowsThePullDownAgain) {
  DataFolder folder;
  make_station_files(folder.path());
  App app(folder.path());
  std::vector<std::string> sharing;  // row 12 at each open of a data file for reading and writing
  app.fs.on_open = [&](const std::string& name, platform::OpenMode mode) {
    if (is_data_file(name) && mode != platform::OpenMode::kReadOnly)
      sharing.push_back(row_of(app.console.cells(), 12));
  };
  app.console.keys({'U', key::kEnter, key::kDown, key::kEnter, kSnapshot}).key(key::kEsc).key('q');
  Outcome out;
  std::string output;
  {
    // This PATH leaves out the build folder, so the shell finds no BACK.EXE; the empty input gives
    // end of file instead of a wait for an answer.
    ProcessScope scope(folder.path(), "/usr/bin:/bin", "");
    out = app.run(shell::QUILLARD);
    output = scope.output();
  }
  // Checked after the scope has closed, so that failure messages reach the real output and not the
  // captured file.
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_NE(output.find("BACK.EXE"), std::string::npos) << "the shell says it cannot find it: " << output;
  ASSERT_EQ(sharing.size(), 12u) << "six files at start, six again after the command";
  // Entries 0 to 5 come from the start and 6 to 11 from the reopening, which runs in the same
  // order from COPY to PRODUCT.
  EXPECT_EQ(sharing[6], centred("SHARING FILE: COPY"));
  EXPECT_EQ(sharing[11], centred("SHARING FILE: PRODUCT"));
  const platform::CellBuffer& after = app.picture(0);
  EXPECT_EQ(text_at(after, 8, 34, 18), "2. Backup Data....");
  EXPECT_EQ(after.at(8, 34).attr, 0x1F) << "the same item highlighted";
  EXPECT_EQ(text_at(after, 8, 4, 10), "WQLD RADIO") << "the screen beneath is back";
  EXPECT_FALSE(app.console.suspended());
  EXPECT_FALSE(app.console.cursor().visible);
}

TEST(OutsidePrograms, RecordsHeldBeforeTheCommandAreNoLongerHeldAfterIt) {
  DataFolder folder;
  make_station_files(folder.path());
  App app(folder.path());
  App other(folder.path());
  ASSERT_EQ(storage::SHARE(other.p->WRI), 0);
  // Writes record 1 back unchanged from the second station; an error code other than 0 means that
  // the write was refused.
  auto other_can_change_writer_1 = [&] {
    storage::GET(other.p->WRI, 1);
    storage::PUT(other.p->WRI);
    return other.p->error_code() == 0;
  };
  // Both start at the value that fails the test, so a run that stops early cannot pass.
  bool before = true, after = false;
  Outcome out;
  {
    ProcessScope scope(folder.path(), "/usr/bin:/bin", "");
    out = app.run([&](program::Program& p) {
      shell::G_OPENFILES(p);
      storage::HOLD(p.WRI);
      storage::GET(p.WRI, 1);
      before = other_can_change_writer_1();
      // The command itself does nothing, so only the closing and reopening around it can release
      // the hold.
      shell::G_RUNPROC(p, "true");
      after = other_can_change_writer_1();
    });
  }
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_FALSE(before) << "held by this station";
  EXPECT_TRUE(after);
  EXPECT_EQ(app.p->WRI.state.open, storage::OpenState::kShared) << "open again";
  EXPECT_EQ(app.p->ui.open_screens(), 0u) << "the blank screen is closed";
}

TEST(OutsidePrograms, KeyFilesTheCommandRemovedAreRebuiltWithTheMessage) {
  DataFolder folder;
  make_station_files(folder.path());
  App app(folder.path());
  std::string row13;
  int opens = 0;
  app.fs.on_open = [&](const std::string& name, platform::OpenMode mode) {
    // The count comes last in the condition, so only writable opens of ANNOUNCE.DAT are counted:
    // the first at start-up, the second after the command. COPY comes just before it in the open
    // order, so its rebuild message is still on row 13.
    if (name == "ANNOUNCE.DAT" && mode != platform::OpenMode::kReadOnly && ++opens == 2)
      row13 = row_of(app.console.cells(), 13);
  };
  Outcome out;
  {
    ProcessScope scope(folder.path(), "/usr/bin:/bin", "");
    out = app.run([](program::Program& p) {
      shell::G_OPENFILES(p);
      // The shell expands the pattern in the current folder, which the scope has set to the data
      // folder; COPY.DAT does not match and stays.
      shell::G_RUNPROC(p, "rm COPY.K0*");
    });
  }
  ASSERT_TRUE(out.returned) << out.screen;
  EXPECT_EQ(row13, centred("REBUILDING KEY FILES FOR COPY"));
  EXPECT_FALSE(app.p->display.override_on()) << "no colours left set for the screens after it";
  for (const char* name : {"COPY.K01", "COPY.K02", "COPY.K03", "COPY.K04", "COPY.K05"})
    EXPECT_TRUE(folder.has(name)) << name;
}

TEST(OutsidePrograms, ABackupAndARestoreWithTheShippedProgramsBringTheDataBack) {
  if (!on_path("tar") || !on_path("gzip")) GTEST_SKIP() << "tar and gzip are needed for the backup programs";
  const std::string tools = build_folder();
  ASSERT_TRUE(std::filesystem::exists(tools + "/BACK.EXE")) << tools;
  DataFolder folder;
  make_station_files(folder.path());
  App app(folder.path());
  app.console
      .keys({'U', key::kEnter, key::kDown, key::kEnter})  // 2. Backup Data....
      .keys({key::kUp, key::kEnter})                      // 1. Setup
      .type("WXYZ")
      .keys({key::kCtrlEnter, key::kEsc, kSnapshot})                  // 0: the changed station
      .keys({'U', key::kEnter, key::kDown, key::kDown, key::kEnter})  // 3. Restore Data...
      .keys({kSnapshot, key::kEsc, kSnapshot})                        // 1: the pull-down, 2: the bar
      .key('q');
  Outcome out;
  std::string output;
  {
    // Enter after the backup; the first backup of the list, yes, and Enter after the restore.
    ProcessScope scope(folder.path(), tools + ":/usr/bin:/bin", "\n1\ny\n\n");
    // Both commands inherit the same open input, so the restore reads on from where the backup
    // stopped.
    out = app.run(shell::QUILLARD);
    output = scope.output();
  }
  ASSERT_TRUE(out.returned) << out.screen << output;
  EXPECT_NE(output.find("Backup written:"), std::string::npos) << output;
  EXPECT_NE(output.find("Restored from"), std::string::npos) << output;
  ASSERT_EQ(app.pictures.size(), 3u) << output;
  // The call letters were changed after the backup, so WQLD in picture 2 can only come from the
  // restored file.
  EXPECT_EQ(text_at(app.picture(0), 8, 4, 10), "WXYZ RADIO");
  EXPECT_EQ(text_at(app.picture(1), 10, 34, 18), "3. Restore Data...");
  EXPECT_EQ(app.picture(1).at(10, 34).attr, 0x1F);
  EXPECT_EQ(text_at(app.picture(2), 8, 4, 10), "WQLD RADIO") << "the restored station record";

  int archives = 0;
  // extension() gives just the last suffix, so a name ending in ".tar.gz" counts too.
  for (const auto& entry : std::filesystem::directory_iterator(folder.file("BACKUP")))
    archives += entry.path().extension() == ".gz";
  EXPECT_EQ(archives, 1);
  // A new App reads the restored files from disk, with nothing carried over from the program that
  // ran the restore.
  App reader(folder.path());
  ASSERT_EQ(storage::SHARE(reader.p->WRI), 0);
  EXPECT_EQ(storage::RECORDS(reader.p->WRI), 3u);
}

}  // namespace
}  // namespace quillard::testing
