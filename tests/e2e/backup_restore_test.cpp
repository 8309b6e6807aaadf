// The consistent copy and the restore under the shipped programs: waiting for another station's operation,
// the open modes that refuse each, archives that must not be restored (paths out of the folder, links, other
// names, damaged or foreign contents), and a restore that leaves out files the backup does not hold.

#include "admin/backup.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "admin/restore.h"
#include "backup_fixture.h"
#include "storage/sharing.h"

namespace quillard::e2e {
namespace {

using storage::StationOpen;

TEST(CopyDataFiles, WaitsForAnOperationInProgressAtAnotherStation) {
  TempDir data;
  TempDir into;
  make_data(data.path(), 5);
  Bytes whole = read_bytes(data.file("COPY.DAT"));

  // Another station in the middle of an operation: the header lock taken, the file grown by a record it has
  // not finished writing; a moment later the operation is undone and the lock released.
  int locked[2];
  ASSERT_EQ(::pipe(locked), 0);
  pid_t station = ::fork();
  if (station == 0) {
    platform::PosixFileSystem fs;
    StationOpen open(fs);
    if (open.open_shared(data.file("COPY.DAT")) != StationOpen::Result::kOpen || !open.try_header_lock())
      ::_exit(1);
    Bytes half(300, 'X');
    fs.pwrite(open.fd(), half.data(), half.size(), static_cast<std::int64_t>(whole.size()));
    [[maybe_unused]] ssize_t n = ::write(locked[1], "l", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    fs.truncate(open.fd(), static_cast<std::int64_t>(whole.size()));
    ::_exit(0);  // the lock goes with the process
  }
  char c = 0;
  ASSERT_EQ(::read(locked[0], &c, 1), 1);
  platform::PosixFileSystem fs;
  platform::SystemClock clock;
  admin::CopyResult r = admin::copy_data_files(fs, clock, data.path(), into.path(), 10'000);
  ::waitpid(station, nullptr, 0);
  ::close(locked[0]);
  ::close(locked[1]);

  ASSERT_EQ(r.status, admin::Outcome::kDone) << r.message;
  EXPECT_EQ(read_bytes(into.file("COPY.DAT")), whole)
      << "copied after the operation, never in the middle of it";
  EXPECT_EQ(differences(folder_files(into.path()), folder_files(data.path())), "");
  EXPECT_EQ(r.copied.size(), all_program_files().size());
}

TEST(CopyDataFiles, GivesUpWhenAnotherStationKeepsTheHeaderLock) {
  TempDir data;
  TempDir into;
  make_data(data.path(), 2);
  platform::PosixFileSystem fs;
  platform::FakeClock clock;
  StationOpen other(fs);
  ASSERT_EQ(other.open_shared(data.file("WRITER.DAT")), StationOpen::Result::kOpen);
  ASSERT_TRUE(other.try_header_lock());
  admin::CopyResult r = admin::copy_data_files(fs, clock, data.path(), into.path(), 5'000);
  EXPECT_EQ(r.status, admin::Outcome::kInUse);
  EXPECT_NE(r.message.find("WRITER.DAT"), std::string::npos) << r.message;
  EXPECT_GE(clock.monotonic_ms(), 5'000) << "it waited for as long as it was given";

  other.header_unlock();
  r = admin::copy_data_files(fs, clock, data.path(), into.path(), 5'000);
  EXPECT_EQ(r.status, admin::Outcome::kDone) << "a station that only has the file open does not hold it up";
}

TEST(CopyDataFiles, RefusedWhileAFileIsOpenForOneStationAlone) {
  TempDir data;
  TempDir into;
  make_data(data.path(), 2);
  platform::PosixFileSystem fs;
  platform::FakeClock clock;
  {
    StationOpen rebuilding(fs);
    ASSERT_EQ(rebuilding.open_exclusive(data.file("PRODUCT.DAT")), StationOpen::Result::kOpen);
    admin::CopyResult r = admin::copy_data_files(fs, clock, data.path(), into.path(), 5'000);
    EXPECT_EQ(r.status, admin::Outcome::kInUse);
    EXPECT_NE(r.message.find("PRODUCT.DAT"), std::string::npos) << r.message;
  }
  // A station working on the files in the ordinary way does not stop a backup.
  Station working(data.path());
  for (storage::File* f : working.files.all)
    ASSERT_EQ(SHARE(*f), 0);
  admin::CopyResult r = admin::copy_data_files(fs, clock, data.path(), into.path(), 5'000);
  EXPECT_EQ(r.status, admin::Outcome::kDone) << r.message;
}

TEST(CopyDataFiles, LeavesOutWhatIsMissing) {
  TempDir data;
  TempDir into;
  make_data(data.path(), 2);
  std::filesystem::remove(data.file("COPY.K03"));
  for (const char* name : {"WRITER.DAT", "WRITER.K01"})
    std::filesystem::remove(data.file(name));
  write_bytes(data.file("PRODUCT.K02"), {'x'});
  platform::PosixFileSystem fs;
  platform::FakeClock clock;
  admin::CopyResult r = admin::copy_data_files(fs, clock, data.path(), into.path());
  ASSERT_EQ(r.status, admin::Outcome::kDone) << r.message;
  std::map<std::string, Bytes> expected = folder_files(data.path());
  expected.erase("PRODUCT.K02");
  EXPECT_EQ(differences(folder_files(into.path()), expected), "");
}

// A journal left by a change of a copy's text that was interrupted belongs to the files: without it the
// backup would hold the half-written text with nothing to put it back.
TEST(CopyDataFiles, TakesTheJournalOfAnInterruptedChange) {
  TempDir data;
  TempDir into;
  make_data(data.path(), 2);
  write_bytes(data.file("COPY.JNL"), {'Q', 'J', 'N', '1'});
  platform::PosixFileSystem fs;
  platform::FakeClock clock;
  admin::CopyResult r = admin::copy_data_files(fs, clock, data.path(), into.path());
  ASSERT_EQ(r.status, admin::Outcome::kDone) << r.message;
  EXPECT_EQ(differences(folder_files(into.path()), folder_files(data.path())), "");
}

// ---- restore ----

class Restore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("gzip")) GTEST_SKIP() << "gzip is needed for the backups";
    std::filesystem::create_directory(outer.file("data"));
    data = outer.file("data");
    make_data(data, 4);
    files = folder_files(data);
    make_data(source.path(), 9);
    backup = folder_files(source.path());
  }

  // Through the machine's file system, or `fs`.
  admin::RestoreResult restore_from(const TarWriter& tar, platform::FileSystem* fs = nullptr) {
    write_gzip(tar, archive.file("QUILLARD-19911021-090000.tar.gz"));
    return restore_file(archive.file("QUILLARD-19911021-090000.tar.gz"), fs);
  }
  admin::RestoreResult restore_file(const std::string& path, platform::FileSystem* fs = nullptr) {
    platform::PosixFileSystem posix;
    return admin::restore_archive(fs != nullptr ? *fs : posix, data, path);
  }
  // An archive of the other folder's files, whole.
  TarWriter whole(TarWriter::Form form = TarWriter::Form::kPosix, const std::string& prefix = {}) {
    TarWriter tar(form);
    for (const auto& [name, bytes] : backup)
      tar.file(prefix + name, bytes);
    return tar;
  }

  TempDir outer;     // holds the data folder, to see that nothing is written beside it
  std::string data;  // the data folder
  std::map<std::string, Bytes> files;
  TempDir source;
  std::map<std::string, Bytes> backup;
  TempDir archive;
};

TEST_F(Restore, BringsBackEveryFileOfAWholeBackup) {
  for (auto form : {TarWriter::Form::kPosix, TarWriter::Form::kGnu}) {
    for (const char* prefix : {"", "./"}) {
      ASSERT_NO_FATAL_FAILURE(SetUp());
      admin::RestoreResult r = restore_from(whole(form, prefix));
      ASSERT_EQ(r.status, admin::Outcome::kDone) << r.message;
      EXPECT_EQ(differences(folder_files(data), backup), "") << prefix;
      EXPECT_EQ(r.restored.size(), backup.size());
      EXPECT_EQ(folder_entries(data).size(), backup.size()) << "no work folder left behind";
    }
  }
}

TEST_F(Restore, RemovesTheFilesTheBackupDoesNotHold) {
  TarWriter tar;
  for (const auto& [name, bytes] : backup) {
    if (name != "COPY.K02" && name.rfind("PRODUCT.", 0) != 0) tar.file(name, bytes);
  }
  admin::RestoreResult r = restore_from(tar);
  ASSERT_EQ(r.status, admin::Outcome::kDone) << r.message;
  EXPECT_EQ(r.removed, (std::vector<std::string>{"COPY.K02", "PRODUCT.DAT", "PRODUCT.K01"}));
  std::map<std::string, Bytes> expected = backup;
  for (const char* name : {"COPY.K02", "PRODUCT.DAT", "PRODUCT.K01"})
    expected.erase(name);
  EXPECT_EQ(differences(folder_files(data), expected), "");

  // What the program then finds: a key file to rebuild, a data file to create.
  Station st(data);
  EXPECT_EQ(SHARE(st.COP), platform::kKeyFileMustBeRebuilt);
  EXPECT_EQ(SHARE(st.PRO), platform::kFileNotFound);
}

// An old journal put back over the files of the backup would spoil them.
TEST_F(Restore, NeverLeavesAnOldJournalBesideTheFilesItBringsBack) {
  write_bytes(data + "/COPY.JNL", {'Q', 'J', 'N', '1'});
  admin::RestoreResult r = restore_from(whole());
  ASSERT_EQ(r.status, admin::Outcome::kDone) << r.message;
  EXPECT_EQ(r.removed, std::vector<std::string>{"COPY.JNL"});
  EXPECT_EQ(differences(folder_files(data), backup), "");
}

TEST_F(Restore, RefusesAnArchiveThatMustNotBeRestoredAndChangesNothing) {
  Bytes copy = backup.at("COPY.DAT");
  Bytes junk(4096, 'j');
  struct Case {
    const char* what;
    TarWriter tar;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"a path out of the folder", whole().file("../COPY.DAT", copy), "leads out of the data folder"});
  cases.push_back(
      {"a path further out", TarWriter().file("SUB/../../COPY.DAT", copy), "leads out of the data folder"});
  cases.push_back(
      {"an absolute path", TarWriter().file(outer.file("COPY.DAT"), copy), "is an absolute path"});
  cases.push_back(
      {"a symbolic link", TarWriter().link("COPY.DAT", '2', "/etc/passwd"), "is a symbolic link"});
  cases.push_back({"a hard link", whole().link("COPY.K01", '1', "COPY.DAT"), "is a hard link"});
  cases.push_back({"a folder", TarWriter().folder("./"), "is a folder"});
  cases.push_back({"a device", TarWriter().link("COPY.DAT", '3', ""), "is not a plain file"});
  cases.push_back({"another file", whole().file("NOTES.TXT", {'x'}), "is not one of Quillard's files"});
  cases.push_back({"another case", TarWriter().file("copy.dat", copy), "is not one of Quillard's files"});
  cases.push_back({"a work file", whole().file("COPY.KTP", {'x'}), "is not one of Quillard's files"});
  cases.push_back({"a file in a folder", TarWriter().file("DATA/COPY.DAT", copy), "lies in a folder"});
  cases.push_back({"a file twice", whole().file("COPY.DAT", copy), "is in the backup twice"});
  cases.push_back(
      {"a key file alone", TarWriter().file("WRITER.K01", backup.at("WRITER.K01")), "without WRITER.DAT"});
  cases.push_back({"no data at all", TarWriter(), "holds no data file"});
  cases.push_back({"not a data file", TarWriter().file("COPY.DAT", junk), "not a Quillard COPY.DAT"});
  cases.push_back({"another data file", TarWriter().file("COPY.DAT", backup.at("STATION.DAT")),
                   "not a Quillard COPY.DAT"});
  cases.push_back({"a damaged header", whole().file("ANNOUNCE.DAT", copy).break_checksum(), "damaged"});
  cases.push_back({"a control character", TarWriter().file("COPY\x1b[2J.DAT", copy), "COPY\\x1B[2J.DAT"});
  for (Case& c : cases) {
    admin::RestoreResult r = restore_from(c.tar);
    EXPECT_EQ(r.status, admin::Outcome::kRefused) << c.what;
    EXPECT_NE(r.message.find(c.message), std::string::npos) << c.what << ": " << r.message;
    EXPECT_NE(r.message.find("Nothing was restored."), std::string::npos) << c.what << ": " << r.message;
    EXPECT_EQ(differences(folder_files(data), files), "") << c.what;
    EXPECT_EQ(folder_entries(data).size(), files.size()) << c.what << ": no work folder left behind";
    EXPECT_EQ(folder_entries(outer.path()), std::vector<std::string>{"data"}) << c.what;
  }
}

TEST_F(Restore, RefusesADamagedOrForeignArchive) {
  Bytes tar = whole().finish();
  struct Case {
    const char* what;
    Bytes gz;
  } cases[] = {
      {"cut short", {}},
      {"not compressed", tar},
      {"not an archive", Bytes(2000, 'z')},
  };
  write_gzip_of(tar, archive.file("full.tar.gz"));
  Bytes full = read_bytes(archive.file("full.tar.gz"));
  cases[0].gz.assign(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2));
  for (const Case& c : cases) {
    std::string path = archive.file("case.tar.gz");
    write_bytes(path, c.gz);
    admin::RestoreResult r = restore_file(path);
    EXPECT_EQ(r.status, admin::Outcome::kRefused) << c.what << ": " << r.message;
    EXPECT_EQ(differences(folder_files(data), files), "") << c.what;
    EXPECT_EQ(folder_entries(data).size(), files.size()) << c.what;
  }
  // Compressed text that is no tar archive.
  write_gzip_of(Bytes(2048, 'z'), archive.file("text.tar.gz"));
  admin::RestoreResult r = restore_file(archive.file("text.tar.gz"));
  EXPECT_EQ(r.status, admin::Outcome::kRefused);
  EXPECT_NE(r.message.find("damaged"), std::string::npos) << r.message;

  r = restore_file(archive.file("no-such-backup.tar.gz"));
  EXPECT_EQ(r.status, admin::Outcome::kRefused);
  EXPECT_NE(r.message.find("Cannot open the backup"), std::string::npos) << r.message;
  EXPECT_EQ(differences(folder_files(data), files), "");
}

// The machine's file system, with the syncs counted and, when asked, refused.
class SyncWatch final : public platform::ForwardingFileSystem {
 public:
  SyncWatch() : ForwardingFileSystem(posix_) {}

  int refused = 0;         // the errno of every sync of a file, 0 for none
  int folder_refused = 0;  // the errno of every sync of a folder, 0 for none
  int syncs = 0;
  int folder_syncs = 0;

  int sync(int fd) override {
    ++syncs;
    return refused != 0 ? (count(), -refused) : ForwardingFileSystem::sync(fd);
  }
  int sync_folder(const std::string& path) override {
    ++folder_syncs;
    return folder_refused != 0 ? (count(), -folder_refused) : ForwardingFileSystem::sync_folder(path);
  }

 private:
  platform::PosixFileSystem posix_;
};

TEST_F(Restore, PutsEveryFileAndTheFolderOnTheDiskBeforeItIsDone) {
  write_gzip(whole(), archive.file("QUILLARD-19911021-090000.tar.gz"));
  SyncWatch fs;
  admin::RestoreResult r = admin::restore_archive(fs, data, archive.file("QUILLARD-19911021-090000.tar.gz"));
  ASSERT_EQ(r.status, admin::Outcome::kDone) << r.message;
  EXPECT_EQ(fs.syncs, static_cast<int>(backup.size()));
  EXPECT_GE(fs.folder_syncs, 1);
  EXPECT_EQ(differences(folder_files(data), backup), "");
}

// A file the system cannot put on the disk is never moved in: the folder stays as it was.
TEST_F(Restore, StopsBeforeTheFolderChangesWhenAFileCannotBePutOnTheDisk) {
  write_gzip(whole(), archive.file("QUILLARD-19911021-090000.tar.gz"));
  SyncWatch fs;
  fs.refused = EIO;
  admin::RestoreResult r = admin::restore_archive(fs, data, archive.file("QUILLARD-19911021-090000.tar.gz"));
  EXPECT_EQ(r.status, admin::Outcome::kFailed);
  EXPECT_NE(r.message.find("Cannot write "), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("Nothing was restored."), std::string::npos) << r.message;
  EXPECT_EQ(differences(folder_files(data), files), "");
  EXPECT_EQ(folder_entries(data).size(), files.size()) << "no work folder left behind";
}

// The files are in place, but a power cut could still undo the renames: the restore is not reported done.
TEST_F(Restore, FailsWhenTheFolderCannotBePutOnTheDisk) {
  SyncWatch fs;
  fs.folder_refused = EIO;
  admin::RestoreResult r = restore_from(whole(), &fs);
  EXPECT_EQ(r.status, admin::Outcome::kFailed);
  EXPECT_NE(r.message.find("cannot be put on the disk: " + std::string(std::strerror(EIO))),
            std::string::npos)
      << r.message;
  EXPECT_EQ(r.restored.size(), backup.size());
  EXPECT_EQ(differences(folder_files(data), backup), "");
}

// Whichever call of the file system fails, the restore ends in one of its ways and says which: nothing
// changed, done (the failure did not matter), done but not on the disk, or stopped half done with every file
// of the backup either in its place or in the work folder it names. An old journal in the folder must never
// stay beside the files brought back.
TEST_F(Restore, AFailingCallAnywhereLeavesTheFolderAsItSays) {
  write_bytes(data + "/COPY.JNL", {'Q', 'J', 'N', '1'});
  files = folder_files(data);
  const std::string path = archive.file("QUILLARD-19911021-090000.tar.gz");
  write_gzip(whole(), path);
  auto reset_data = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(data))
      std::filesystem::remove_all(entry.path());
    for (const auto& [name, bytes] : files)
      write_bytes(data + "/" + name, bytes);
  };
  platform::PosixFileSystem posix;
  std::uint64_t calls = 0;
  {
    platform::FaultyFileSystem counting(posix);
    ASSERT_EQ(admin::restore_archive(counting, data, path).status, admin::Outcome::kDone);
    calls = counting.calls();
  }
  const std::string kWorkFolder = "The files of the backup are in ";
  int half_done = 0;
  for (std::uint64_t n = 1; n <= calls; ++n) {
    reset_data();
    platform::FaultyFileSystem fs(posix);
    fs.fail_call(n, EIO);
    const admin::RestoreResult r = admin::restore_archive(fs, data, path);
    const std::string at = "call " + std::to_string(n) + ": " + r.message;
    if (r.message.find("stopped half done") != std::string::npos) {
      ++half_done;
      const std::size_t from = r.message.find(kWorkFolder);
      ASSERT_NE(from, std::string::npos) << at;
      const std::string work =
          r.message.substr(from + kWorkFolder.size(), r.message.size() - from - kWorkFolder.size() - 1);
      const std::map<std::string, Bytes> placed = folder_files(data);
      const std::map<std::string, Bytes> waiting = folder_files(work);
      for (const auto& [name, bytes] : backup) {
        if (std::count(r.restored.begin(), r.restored.end(), name) != 0) {
          EXPECT_TRUE(placed.count(name) != 0 && placed.at(name) == bytes) << at << ": " << name;
          EXPECT_EQ(waiting.count(name), 0u) << at << ": " << name;
        } else {
          EXPECT_TRUE(waiting.count(name) != 0 && waiting.at(name) == bytes) << at << ": " << name;
        }
      }
    } else if (r.status == admin::Outcome::kDone ||
               r.message.find("cannot be put on the disk") != std::string::npos) {
      EXPECT_EQ(differences(folder_files(data), backup), "") << at;
    } else {
      EXPECT_NE(r.message.find("Nothing was restored."), std::string::npos) << at;
      EXPECT_EQ(differences(folder_files(data), files), "") << at;
    }
  }
  EXPECT_GT(half_done, 0) << "no failing call stopped the restore half done";
}

// The machine's file system, refusing to make a folder.
class NoFolders final : public platform::ForwardingFileSystem {
 public:
  NoFolders() : ForwardingFileSystem(posix_) {}
  int make_temp_folder(std::string& /*path*/) override { return count(), -EACCES; }

 private:
  platform::PosixFileSystem posix_;
};

// Without a work folder nothing is unpacked: the restore fails with the system's reason, leaves the folder
// as it was and gives the files back, so that the next restore can run.
TEST_F(Restore, FailsCleanlyWhenNoWorkFolderCanBeMade) {
  NoFolders fs;
  admin::RestoreResult r = restore_from(whole(), &fs);
  EXPECT_EQ(r.status, admin::Outcome::kFailed);
  EXPECT_NE(r.message.find("Cannot make a work folder in " + data + ": " + std::strerror(EACCES) + "."),
            std::string::npos)
      << r.message;
  EXPECT_NE(r.message.find("Nothing was restored."), std::string::npos) << r.message;
  EXPECT_TRUE(r.restored.empty());
  EXPECT_EQ(differences(folder_files(data), files), "");
  EXPECT_EQ(folder_entries(data).size(), files.size()) << "nothing left beside the files";
  r = restore_file(archive.file("QUILLARD-19911021-090000.tar.gz"));
  EXPECT_EQ(r.status, admin::Outcome::kDone) << r.message;
}

TEST_F(Restore, RefusedAtOnceWhileAnotherStationHasAFileOpen) {
  platform::PosixFileSystem fs;
  for (bool exclusive : {false, true}) {
    StationOpen other(fs);
    std::string path = data + "/STATION.DAT";
    ASSERT_EQ(exclusive ? other.open_exclusive(path) : other.open_shared(path), StationOpen::Result::kOpen);
    admin::RestoreResult r = restore_from(whole());
    EXPECT_EQ(r.status, admin::Outcome::kInUse);
    EXPECT_NE(r.message.find("STATION.DAT is open at another station"), std::string::npos) << r.message;
    EXPECT_EQ(differences(folder_files(data), files), "");
  }
}

TEST_F(Restore, TheQuillardCommandReportsWhatItDid) {
  write_gzip(whole(), archive.file("QUILLARD-19911021-090000.tar.gz"));
  ProgramRun r =
      run(binary_dir() + "/quillard", {"restore", archive.file("QUILLARD-19911021-090000.tar.gz")}, data);
  EXPECT_EQ(r.status, admin::kExitDone) << r.output;
  EXPECT_NE(r.output.find("Restored 16 files"), std::string::npos) << r.output;
  EXPECT_EQ(differences(folder_files(data), backup), "");

  write_gzip(TarWriter().file("../EVIL", {'x'}), archive.file("evil.tar.gz"));
  r = run(binary_dir() + "/quillard", {"restore", archive.file("evil.tar.gz")}, data);
  EXPECT_EQ(r.status, admin::kExitNotDone) << r.output;
  r = run(binary_dir() + "/quillard", {"restore"}, data);
  EXPECT_EQ(r.status, admin::kExitUsage) << r.output;
}

}  // namespace
}  // namespace quillard::e2e
