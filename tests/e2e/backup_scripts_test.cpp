// The shipped outside programs BACK.EXE and REST.EXE, run as Quillard runs them (in the data folder, the
// user at the keyboard): the archive a backup writes, the backup folder setting, the list a restore shows and
// the backup it brings back, its refusal while another station has the files open, and cancelling.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "storage/check.h"

#include "backup_fixture.h"

namespace quillard::e2e {
namespace {

// Runs the two programs as child processes on temporary data folders and judges them by exit
// status, printed text and the bytes left on disk. A typical test takes a snapshot with
// folder_files before the run and compares it afterwards through differences, where an empty
// string means nothing changed. Runs given kDefaultFolder expect the archives in BACKUP under the
// data folder. Two tests fork a second station and steer it through pipes, so that it is surely at
// work or holding a file while the program runs.
const std::pair<std::string, std::string> kDefaultFolder{"QUILLARD_BACKUP_DIR", ""};

std::string back_exe() {
  return binary_dir() + "/BACK.EXE";
}
std::string rest_exe() {
  return binary_dir() + "/REST.EXE";
}

// The archives of a backup folder, by name.
std::vector<std::string> archives(const std::string& dir) {
  std::vector<std::string> names;
  // A folder that does not exist counts as one without archives, so a test may ask before a backup
  // has been made.
  if (!std::filesystem::exists(dir)) return names;
  for (const std::string& name : folder_entries(dir)) {
    // Searching from position 0 makes this a prefix test. The rest of the name is not looked at,
    // so QUILLARD-notes.txt would be listed too.
    if (name.rfind("QUILLARD-", 0) == 0) names.push_back(name);
  }
  return names;
}

TEST(BackExe, WritesADatedArchiveOfExactlyTheProgramFiles) {
  QUILLARD_NEED_TAR_AND_GZIP();
  TempDir data;
  make_data(data.path());
  // Files of the folder that are not the program's: other files, the work files of a rebuild, other cases.
  for (const char* stray : {"NOTES.TXT", "COPY.KTP", "COPY.BLD", "copy.dat", "COPY.K06"}) {
    write_bytes(data.file(stray), {'x'});
  }
  // Taken after the stray files are written, so the comparison at the end covers them as well.
  std::map<std::string, Bytes> before = folder_files(data.path());

  ProgramRun r = run(back_exe(), {}, data.path(), "\n", {kDefaultFolder});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Press Enter to return to Quillard"), std::string::npos) << r.output;

  std::string backup = data.file("BACKUP");
  std::vector<std::string> entries = folder_entries(backup);
  // Counts whatever lies in the folder, not just the names archives() accepts, so a leftover work
  // file fails here.
  ASSERT_EQ(entries.size(), 1u) << "one archive and nothing left over";
  EXPECT_TRUE(std::regex_match(entries[0], std::regex(R"(QUILLARD-\d{8}-\d{6}\.tar\.gz)"))) << entries[0];
  EXPECT_NE(r.output.find(entries[0]), std::string::npos) << "it says what it wrote\n" << r.output;
  EXPECT_EQ(archive_members(backup + "/" + entries[0]), all_program_files());

  // What it holds is the files as they were.
  TempDir unpacked;
  // The first argument after a -c script becomes $0, so the path reaches tar quoted and never
  // becomes part of the script text. tar unpacks into the current folder, which is the empty
  // temporary one.
  ProgramRun untar = run("/bin/sh", {"-c", "tar -xzf \"$0\"", backup + "/" + entries[0]}, unpacked.path());
  ASSERT_EQ(untar.status, 0) << untar.output;
  // This walks the unpacked files, so it cannot notice one that is absent; the member list
  // compared above does that. A name the data folder never had makes at() throw, which fails the
  // test.
  for (const auto& [name, bytes] : folder_files(unpacked.path()))
    EXPECT_EQ(bytes, before.at(name)) << name;
  EXPECT_EQ(differences(folder_files(data.path()), before), "") << "the data folder is left as it was";
}

TEST(BackExe, TakesAConsistentCopyWhileAnotherStationAdds) {
  QUILLARD_NEED_TAR_AND_GZIP();
  TempDir data;
  make_data(data.path(), 3);
  // started carries one byte from the station to the test, stop one byte the other way.
  int started[2];
  int stop[2];
  ASSERT_EQ(::pipe(started), 0);
  ASSERT_EQ(::pipe(stop), 0);
  pid_t station = ::fork();
  // The child must leave through _exit: returning would run the destructors of the parent's
  // temporary folder and go on with the remaining tests.
  if (station == 0) {
    // A station adding copies, each with its text, as fast as it can until it is told to stop.
    Station other(data.path(), nullptr, true);
    if (SHARE(other.COP) != 0) ::_exit(1);
    ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
    char c = 0;
    for (int i = 100;; ++i) {
      add_copies(other, i, 1);
      // By now copies 100 to 110 are in, eleven of them, so the backup cannot begin before the
      // station has really been writing.
      if (i == 110) [[maybe_unused]]
        ssize_t n = ::write(started[1], "s", 1);
      // The read end does not block: without a byte waiting read gives -1 and the loop adds
      // another copy.
      if (::read(stop[0], &c, 1) == 1) break;
    }
    ::_exit(CLOSE(other.COP) == 0 ? 0 : 2);
  }
  char c = 0;
  ASSERT_EQ(::read(started[0], &c, 1), 1);
  ProgramRun r = run(back_exe(), {}, data.path(), "\n", {kDefaultFolder});
  // Sent after the backup has ended, so the station keeps adding during the whole run.
  ASSERT_EQ(::write(stop[1], "x", 1), 1);
  int status = 0;
  ::waitpid(station, &status, 0);
  for (int fd : {started[0], started[1], stop[0], stop[1]})
    ::close(fd);
  // Checked only once the station has been reaped and the pipes closed; a failed ASSERT right
  // after the run would return with the child still adding.
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::vector<std::string> made = archives(data.file("BACKUP"));
  ASSERT_EQ(made.size(), 1u);
  TempDir unpacked;
  ProgramRun untar =
      run("/bin/sh", {"-c", "tar -xzf \"$0\"", data.file("BACKUP/" + made[0])}, unpacked.path());
  ASSERT_EQ(untar.status, 0) << untar.output;
  Station restored(unpacked.path());
  for (storage::File* f : restored.files.all) {
    ASSERT_EQ(SHARE(*f), 0) << f->decl().name;
    EXPECT_EQ(storage::check_file(*f), std::vector<std::string>{}) << f->decl().name;
  }
  // make_data wrote 3 copies and the station 11 before its signal, so the archive must hold at
  // least 14.
  EXPECT_GT(RECORDS(restored.COP), 13u) << "the copy was taken while the other station was adding";
}

TEST(BackExe, WritesIntoTheBackupFolderSettingAndNeverOverwrites) {
  QUILLARD_NEED_TAR_AND_GZIP();
  TempDir data;
  TempDir elsewhere;
  make_data(data.path(), 3);
  std::string folder = elsewhere.file("station backups/quillard");  // missing: made, blanks and all
  for (int i = 0; i < 2; ++i) {
    ProgramRun r = run(back_exe(), {}, data.path(), "\n", {{"QUILLARD_BACKUP_DIR", folder}});
    ASSERT_EQ(r.status, 0) << r.output;
  }
  EXPECT_EQ(archives(folder).size(), 2u) << "two backups in one second: the second waits for a new name";
  // The setting replaces the default folder; nothing is written there as well.
  EXPECT_FALSE(std::filesystem::exists(data.file("BACKUP")));
}

TEST(BackExe, SaysWhenTheBackupFolderIsOnTheDataDisk) {
  QUILLARD_NEED_TAR_AND_GZIP();
  TempDir data;
  make_data(data.path(), 2);
  ProgramRun same = run(back_exe(), {}, data.path(), "\n", {kDefaultFolder});
  ASSERT_EQ(same.status, 0) << same.output;
  EXPECT_NE(same.output.find("is on the same disk as the data"), std::string::npos) << same.output;
  EXPECT_NE(same.output.find("Set QUILLARD_BACKUP_DIR to a folder on another disk."), std::string::npos);
  EXPECT_EQ(archives(data.file("BACKUP")).size(), 1u) << "the backup is made all the same";

  // Another disk: a memory file system, where there is one beside the temporary folder's disk.
  struct stat a {
  }, b{};
  // Equal st_dev values mean the same file system. The stat calls come first because the numbers
  // mean nothing until both have succeeded. Skipping here still leaves the checks above done.
  if (::stat(data.path().c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second disk to back up to";
  // The process number keeps two test runs on one machine out of each other's folder.
  std::string folder = "/dev/shm/quillard-backup-test-" + std::to_string(::getpid());
  ProgramRun other = run(back_exe(), {}, data.path(), "\n", {{"QUILLARD_BACKUP_DIR", folder}});
  // Removed before the assertions, since a failing ASSERT returns at once and would leave the
  // archive in memory.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(other.status, 0) << other.output;
  EXPECT_EQ(other.output.find("same disk"), std::string::npos) << other.output;
}

TEST(BackExe, RefusesAFolderWithoutDataFiles) {
  QUILLARD_NEED_TAR_AND_GZIP();
  TempDir data;
  ProgramRun r = run(back_exe(), {}, data.path(), "\n", {kDefaultFolder});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("There are no Quillard data files"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Nothing was backed up."), std::string::npos) << r.output;
  EXPECT_EQ(archives(data.file("BACKUP")), std::vector<std::string>{});
  EXPECT_EQ(folder_entries(data.file("BACKUP")), std::vector<std::string>{}) << "no work folder left behind";
}

// Prepares three states to compare with: older has copies 1 to 10, newer 1 to 15, and now has 1 to
// 20 but lacks COPY.K02. In the restore list newer is number 1 and older number 2.
class RestExe : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("tar") || !on_path("gzip"))
      GTEST_SKIP() << "tar and gzip are needed for the backup programs";
    make_data(data.path(), 10);
    older = back_up_as("QUILLARD-19911018-090000.tar.gz");
    Station st(data.path());
    ASSERT_EQ(SHARE(st.COP), 0);
    add_copies(st, 11, 5);
    // Closed before the snapshot and the backup, so both see the same finished files.
    ASSERT_EQ(CLOSE(st.COP), 0);
    newer = back_up_as("QUILLARD-19911021-173005.tar.gz");
    ASSERT_EQ(SHARE(st.COP), 0);
    add_copies(st, 16, 5);
    ASSERT_EQ(CLOSE(st.COP), 0);
    // A restore must therefore bring back a file that is missing, and a cancelled one must leave
    // it missing.
    std::filesystem::remove(data.file("COPY.K02"));
    now = folder_files(data.path());
  }

  // Backs the folder up with BACK.EXE and names the archive `name`; the files as they were.
  std::map<std::string, Bytes> back_up_as(const std::string& name) {
    std::map<std::string, Bytes> files = folder_files(data.path());
    ProgramRun r = run(back_exe(), {}, data.path(), "\n", {kDefaultFolder});
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> made = archives(data.file("BACKUP"));
    for (const std::string& a : made) {
      // Archives renamed earlier carry 1991 in their names, so the one without it is the one just
      // made. REST.EXE shows the date in the name, which lets two backups made moments apart
      // appear days apart.
      if (a.find("1991") == std::string::npos)
        std::filesystem::rename(data.file("BACKUP/" + a), data.file("BACKUP/" + name));
    }
    return files;
  }

  ProgramRun restore(const std::string& answers) {
    return run(rest_exe(), {}, data.path(), answers, {kDefaultFolder});
  }

  TempDir data;
  std::map<std::string, Bytes> older;
  std::map<std::string, Bytes> newer;
  std::map<std::string, Bytes> now;
};

TEST_F(RestExe, ListsTheBackupsNewestFirstAndRestoresTheOneChosen) {
  // One line for each question: 2 picks the older backup, y confirms, and the empty line answers
  // the closing prompt.
  ProgramRun r = restore("2\ny\n\n");
  ASSERT_EQ(r.status, 0) << r.output;
  std::size_t first = r.output.find("   1.  1991-10-21 17:30:05");
  std::size_t second = r.output.find("   2.  1991-10-18 09:00:00");
  EXPECT_NE(first, std::string::npos) << r.output;
  EXPECT_NE(second, std::string::npos) << r.output;
  EXPECT_LT(first, second);
  EXPECT_NE(r.output.find("Press Enter to return to Quillard"), std::string::npos);

  EXPECT_EQ(differences(folder_files(data.path()), older), "")
      << "the files of the older backup, byte for byte\n"
      << r.output;
  std::vector<std::string> expected;
  for (int i = 1; i <= 10; ++i)
    expected.push_back("CLIENT " + std::to_string(i));
  // Sorted as text, where CLIENT 10 comes before CLIENT 2.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(clients(data.path()), expected) << "the program reads the restored copies";
  EXPECT_EQ(folder_entries(data.path()).size(), older.size() + 1) << "only the BACKUP folder besides";

  // The first restore left BACKUP alone, so number 1 is still the newer archive.
  ProgramRun again = restore("1\ny\n\n");
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(differences(folder_files(data.path()), newer), "");
}

TEST_F(RestExe, CancelsWithoutChangingAnything) {
  // In turn: Enter at the list, q, a choice refused with n, a choice where plain Enter means no,
  // three answers that fit neither backup followed by Enter, and input that ends at once.
  // Cancelling is no failure, hence status 0.
  for (const char* answers : {"\n\n", "q\n\n", "1\nn\n\n", "1\n\n\n", "0\n7\nx\n\n\n", ""}) {
    ProgramRun r = restore(answers);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Nothing was restored."), std::string::npos) << r.output;
    EXPECT_EQ(differences(folder_files(data.path()), now), "") << '"' << answers << '"';
  }
}

TEST_F(RestExe, RefusesWhileAnotherStationHasTheFilesOpen) {
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t station = ::fork();
  if (station == 0) {
    Station other(data.path(), nullptr, true);
    // One open file is enough to block the restore. The station reports whether it got it, so the
    // test does not go on with nothing held.
    char c = SHARE(other.ANN) == 0 ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = ::write(ready[1], &c, 1);
    n = ::read(done[0], &c, 1);  // stays open until the test is done
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  ProgramRun r = restore("1\ny\n\n");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("ANNOUNCE.DAT is open at another station"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Nothing was restored."), std::string::npos) << r.output;
  // Not even the files nobody had open were replaced.
  EXPECT_EQ(differences(folder_files(data.path()), now), "");

  // The byte ends the station's read, and waiting for its exit makes sure its hold on the file is
  // gone before the second try.
  ASSERT_EQ(::write(done[1], "x", 1), 1);
  ::waitpid(station, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]})
    ::close(fd);
  ProgramRun after = restore("1\ny\n\n");
  EXPECT_EQ(after.status, 0) << after.output;
  EXPECT_EQ(differences(folder_files(data.path()), newer), "") << "restored once the other station is gone";
}

TEST(RestExeAlone, SaysSoWhenThereAreNoBackups) {
  QUILLARD_NEED_TAR_AND_GZIP();
  TempDir data;
  std::filesystem::create_directory(data.file("BACKUP"));
  // Has the prefix of an archive but no date or ending, so it must not be offered as a backup.
  write_bytes(data.file("BACKUP/QUILLARD-notes.txt"), {'x'});
  ProgramRun r = run(rest_exe(), {}, data.path(), "\n", {kDefaultFolder});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("There are no backups in"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace quillard::e2e
