// The machine stopping after any one write of an operation: for every write of ADD, PUT (keys changed, the
// memo longer, shorter, emptied, rewritten), DELETE and BUILD, a fresh copy of a folder is worked on until
// the machine stops right after that write; then `check --repair` runs on what is left, and the folder must
// check clean with every record of the folder intact and the interrupted record wholly as it was or wholly as
// the operation writes it.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "admin/check.h"
#include "admin/helpers.h"
#include "storage/bytes.h"

namespace quillard::admin {
namespace {

using storage::testing::halts;
using storage::testing::Station;
using storage::testing::TempDir;

// The live records of every file, by file and record number: the record bytes and, for a copy, its text.
using Records = std::map<std::string, std::map<std::uint32_t, std::string>>;

// Reads every live record through the file operations; false when that stops the program.
bool read_records(const std::string& dir, Records& out) {
  out.clear();
  bool refused = false;
  std::optional<storage::testing::Halt> h = halts([&] {
    Station st(dir);
    for (storage::File* f : st.files.all) {
      std::string name(f->decl().name);
      auto& records = out[name];
      if (storage::SHARE(*f) != 0) {
        refused = true;
        return;
      }
      std::uint32_t live = storage::RECORDS(*f);
      for (std::uint32_t r = 1; records.size() < live && r <= 100000; ++r) {
        storage::GET(*f, r);
        if (st.storage.error_code() != 0) continue;
        std::string bytes(reinterpret_cast<const char*>(f->record()), f->decl().data_length());
        if (f->memo() != nullptr) bytes.append(f->memo(), f->memo_size());
        records[r] = bytes;
      }
      storage::CLOSE(*f);
    }
  });
  return !h && !refused;
}

// A folder after some work: trees of two levels and, with `deletes`, deleted slots and freed memo blocks on
// their chains.
void populate(const std::string& dir, bool deletes) {
  Station st(dir);
  for (storage::File* f : st.files.all) {
    ASSERT_EQ(storage::CREATE(*f), 0);
    ASSERT_EQ(storage::CLOSE(*f), 0);
    ASSERT_EQ(storage::SHARE(*f), 0);
  }
  for (int i = 1; i <= 32; ++i) {
    st.COP.clear();
    st.COP.CLIENT.assign("CLIENT " + std::to_string(i % 11));
    st.COP.PRODUCT.assign(i % 5 == 0 ? "" : "PRODUCT " + std::to_string(i % 4));
    st.COP.ANNOUNCER.assign("Announcer " + std::to_string(i % 6));
    st.COP.SALESPERSON.assign("Sales " + std::to_string(i % 9));
    st.COP.NEEDEDBY.set(i % 4 == 0 ? 0 : 69600 + (i * 37) % 300);
    std::size_t length = i == 5   ? 100
                         : i == 6 ? 1000
                         : i == 7 ? 0
                                  : static_cast<std::size_t>((i * 97) % 1201);
    st.COP.MEMO.assign(std::string(length, static_cast<char>('a' + i % 26)));
    storage::ADD(st.COP);
    ASSERT_EQ(st.storage.error_code(), 0);
  }
  for (std::uint32_t r : {3u, 17u, 28u}) {
    if (!deletes) break;
    storage::GET(st.COP, r);
    storage::DELETE(st.COP);
  }
  for (int i = 0; i < 25; ++i) {
    st.ANN.NAME.assign(storage::testing::name_of(2 * i));
    storage::ADD(st.ANN);
  }
  for (const char* name : {"Pat", "Chris", "Lee"}) {
    st.WRI.WRITER.assign(name);
    storage::ADD(st.WRI);
  }
  for (storage::File* f : st.files.all)
    ASSERT_EQ(storage::CLOSE(*f), 0);
}

struct Operation {
  const char* name;
  std::function<void(Station&)> run;  // the files are shared (BUILD: closed) when it starts
  bool shared = true;
  bool on_folder_without_deletes = false;  // no free slot or block: an add appends
};

void change_copy(Station& st, std::uint32_t record, const std::function<void(storage::CopFile&)>& edit) {
  storage::GET(st.COP, record);
  edit(st.COP);
  storage::PUT(st.COP);
}

const Operation kOperations[] = {
    {"AddCopyReusingSlotAndBlocks",
     [](Station& st) {
       st.COP.clear();
       st.COP.CLIENT.assign("A NEW CLIENT");
       st.COP.PRODUCT.assign("PRODUCT 9");
       st.COP.NEEDEDBY.set(69650);
       st.COP.MEMO.assign(std::string(700, 'n'));
       storage::ADD(st.COP);
     }},
    {"AddCopyAppendingSlotAndBlocks",
     [](Station& st) {
       st.COP.clear();
       st.COP.CLIENT.assign("CLIENT 3");
       st.COP.MEMO.assign(std::string(1200, 'p'));
       storage::ADD(st.COP);
     },
     true, true},
    {"AddAnnouncerSplittingALeaf",
     [](Station& st) {
       st.ANN.NAME.assign("NAME09");
       storage::ADD(st.ANN);
     }},
    {"AddWriterAppendingASlot",
     [](Station& st) {
       st.WRI.WRITER.assign("Morgan");
       storage::ADD(st.WRI);
     }},
    {"PutKeysChanged",
     [](Station& st) {
       change_copy(st, 9, [](storage::CopFile& c) {
         c.CLIENT.assign("CLIENT 0");
         c.PRODUCT.assign("");
         c.NEEDEDBY.set(69000);
         c.ANNOUNCER.assign("Announcer 9");
       });
     }},
    {"PutMemoLonger",
     [](Station& st) {
       change_copy(st, 5, [](storage::CopFile& c) {
         c.CLIENT.assign("CLIENT LONGER");
         c.MEMO.assign(std::string(1100, 'L'));
       });
     }},
    {"PutMemoShorter",
     [](Station& st) {
       change_copy(st, 6, [](storage::CopFile& c) {
         c.PRODUCT.assign("PRODUCT SHORTER");
         c.MEMO.assign(std::string(30, 'S'));
       });
     }},
    {"PutMemoEmptied",
     [](Station& st) { change_copy(st, 6, [](storage::CopFile& c) { c.MEMO.assign(""); }); }},
    {"PutTextWhereThereWasNone",
     [](Station& st) {
       change_copy(st, 7, [](storage::CopFile& c) { c.MEMO.assign(std::string(600, 'T')); });
     }},
    {"DeleteACopyWithoutText",
     [](Station& st) {
       storage::GET(st.COP, 7);
       storage::DELETE(st.COP);
     }},
    {"MemoRewrittenInPlace",
     [](Station& st) {
       change_copy(st, 6, [](storage::CopFile& c) { c.MEMO.assign(std::string(1000, 'R')); });
     }},
    {"Delete",
     [](Station& st) {
       storage::GET(st.COP, 6);
       storage::DELETE(st.COP);
     }},
    {"BuildCopy",
     [](Station& st) {
       storage::BUILD(st.COP);
       storage::CLOSE(st.COP);
     },
     false},
    {"BuildAnnouncers",
     [](Station& st) {
       storage::BUILD(st.ANN);
       storage::CLOSE(st.ANN);
     },
     false},
};

// Runs the operation on the folder through `fs`; true when it went through to its end.
bool run_operation(const Operation& op, const std::string& dir, platform::FileSystem& fs) {
  bool done = false;
  halts([&] {
    Station st(dir, &fs);
    if (op.shared) {
      for (storage::File* f : st.files.all) {
        if (storage::SHARE(*f) != 0) return;
      }
    }
    op.run(st);
    done = true;
  });
  return done;
}

void copy_folder(const std::string& from, const std::string& to) {
  std::filesystem::remove_all(to);
  std::filesystem::create_directory(to);
  for (const auto& entry : std::filesystem::directory_iterator(from))
    std::filesystem::copy_file(entry.path(), to + "/" + entry.path().filename().string());
}

int run_check(const std::string& dir, bool repair, std::string& out) {
  platform::PosixFileSystem fs;
  platform::FakeClock clock;
  std::istringstream in;
  std::ostringstream o, e;
  AdminContext context{fs, clock, dir, in, o, e};
  int code = check_command(context, repair);
  out = o.str() + e.str();
  return code;
}

// What is wrong with the records after a stop: a record that is neither as it was nor as the operation
// writes it. Empty when nothing is.
std::string compare(const Records& before, const Records& after, const Records& got) {
  for (const auto& [file, want] : before) {
    const auto& now = after.at(file);
    const auto& have = got.at(file);
    std::set<std::uint32_t> numbers;
    for (const auto& m : {want, now, have}) {
      for (const auto& [r, _] : m)
        numbers.insert(r);
    }
    for (std::uint32_t r : numbers) {
      auto value = [r](const std::map<std::uint32_t, std::string>& m) -> const std::string* {
        auto it = m.find(r);
        return it == m.end() ? nullptr : &it->second;
      };
      const std::string *old = value(want), *fresh = value(now), *seen = value(have);
      auto same = [](const std::string* a, const std::string* b) {
        return a == nullptr ? b == nullptr : b != nullptr && *a == *b;
      };
      if (!same(seen, old) && !same(seen, fresh)) {
        return file + " record " + std::to_string(r) +
               (seen == nullptr ? " is lost" : " is neither as it was nor as it was written");
      }
    }
  }
  return {};
}

// The stations go on working on the repaired folder: an add with a text, a change and a delete of copies, an
// add of an announcer, and the folder still checks clean. Empty when all is well.
std::string work_on(const std::string& dir,
                    std::set<std::pair<std::string, std::uint32_t>>* touched = nullptr) {
  auto touch = [&](const char* file, std::uint32_t r) {
    if (touched != nullptr) touched->insert({file, r});
  };
  bool refused = false;
  std::optional<storage::testing::Halt> h = halts([&] {
    Station st(dir);
    for (storage::File* f : st.files.all) {
      if (storage::SHARE(*f) != 0) {
        refused = true;
        return;
      }
    }
    st.COP.clear();
    st.COP.CLIENT.assign("CLIENT AFTER");
    st.COP.MEMO.assign(std::string(900, 'w'));
    storage::ADD(st.COP);
    touch("COPY.DAT", storage::POINTER(st.COP));
    for (std::uint32_t r : {5u, 6u, 9u}) {
      touch("COPY.DAT", r);
      storage::GET(st.COP, r);
      if (st.storage.error_code() != 0) continue;
      st.COP.MEMO.assign(std::string(r * 100, 'v'));
      st.COP.PRODUCT.assign("PRODUCT AFTER");
      storage::PUT(st.COP);
    }
    touch("COPY.DAT", 1);
    storage::GET(st.COP, 1);
    storage::DELETE(st.COP);
    st.ANN.NAME.assign("NAME33");
    storage::ADD(st.ANN);
    touch("ANNOUNCE.DAT", storage::POINTER(st.ANN));
  });
  if (refused) return "the folder stops the program: a file cannot be shared";
  if (h) return "the folder stops the program: code " + std::to_string(h->code) + " at " + h->place;
  std::string out;
  if (run_check(dir, false, out) != kExitDone) return "the folder, worked on, does not check clean:\n" + out;
  return {};
}

TEST(CrashSweep, EveryWriteOfEveryOperationStoppedAfterLeavesARepairableFolder) {
  TempDir root;
  const std::string models[2] = {root.file("model"), root.file("model-without-deletes")};
  const std::string work = root.file("work");
  Records records[2];
  for (int m = 0; m < 2; ++m) {
    std::filesystem::create_directory(models[m]);
    populate(models[m], m == 0);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(read_records(models[m], records[m]));
  }

  int points = 0, damaged = 0;
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.name);
    const std::string& model = models[op.on_folder_without_deletes ? 1 : 0];
    const Records& before = records[op.on_folder_without_deletes ? 1 : 0];
    // The records as the whole operation writes them.
    copy_folder(model, work);
    platform::PosixFileSystem posix;
    ASSERT_TRUE(run_operation(op, work, posix));
    Records after;
    ASSERT_TRUE(read_records(work, after));
    std::string out;
    ASSERT_EQ(run_check(work, false, out), kExitDone) << out;

    for (std::uint64_t writes = 0; writes < 10000; ++writes) {
      copy_folder(model, work);
      platform::FaultyFileSystem faulty(posix);
      faulty.stop_after_writes(writes, EIO);
      bool done = run_operation(op, work, faulty);
      if (done && !faulty.stopped()) break;  // no write is left to stop at
      ++points;
      std::string repair, check;
      run_check(work, true, repair);
      int code = run_check(work, false, check);
      Records got;
      std::string wrong;
      if (code != kExitDone) {
        wrong = "the folder does not check clean:\n" + check;
      } else if (!read_records(work, got)) {
        wrong = "the records cannot be read";
      } else {
        wrong = compare(before, after, got);
        if (wrong.empty()) wrong = work_on(work);
      }
      if (!wrong.empty()) {
        ++damaged;
        ADD_FAILURE() << op.name << ", stopped after write " << writes << ": " << wrong << "\nrepair said:\n"
                      << repair;
      }
    }
  }
  std::cout << "crash sweep: " << points << " crash points over " << std::size(kOperations) << " operations, "
            << damaged << " left damage after the repair\n";
  EXPECT_GT(points, 100);
  EXPECT_EQ(damaged, 0);
}

}  // namespace
}  // namespace quillard::admin

namespace quillard::admin {
namespace {

// Another station goes on working before anyone repairs: it may stop on what the interrupted operation left
// (a key entry missing), but nothing it writes spreads damage that the repair cannot mend, and every record
// it did not touch is as it was or as the interrupted operation writes it.
TEST(CrashSweep, AStationWorkingOnBeforeTheRepairSpreadsNoDamage) {
  TempDir root;
  const std::string model = root.file("model"), work = root.file("work");
  std::filesystem::create_directory(model);
  populate(model, true);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  Records before;
  ASSERT_TRUE(read_records(model, before));
  int points = 0, stopped = 0, damaged = 0;
  for (const Operation& op : kOperations) {
    if (op.on_folder_without_deletes) continue;
    SCOPED_TRACE(op.name);
    copy_folder(model, work);
    platform::PosixFileSystem posix;
    ASSERT_TRUE(run_operation(op, work, posix));
    Records after;
    ASSERT_TRUE(read_records(work, after));
    for (std::uint64_t writes = 0; writes < 10000; ++writes) {
      copy_folder(model, work);
      platform::FaultyFileSystem faulty(posix);
      faulty.stop_after_writes(writes, EIO);
      bool done = run_operation(op, work, faulty);
      if (done && !faulty.stopped()) break;
      ++points;
      std::set<std::pair<std::string, std::uint32_t>> touched;
      if (work_on(work, &touched).rfind("the folder stops", 0) == 0) ++stopped;
      std::string repair, check;
      run_check(work, true, repair);
      Records got;
      std::string wrong;
      if (run_check(work, false, check) != kExitDone) {
        wrong = "the folder does not check clean:\n" + check;
      } else if (!read_records(work, got)) {
        wrong = "the records cannot be read";
      } else {
        Records b = before, a = after, g = got;
        for (const auto& [file, r] : touched) {
          b[file].erase(r), a[file].erase(r), g[file].erase(r);
        }
        wrong = compare(b, a, g);
      }
      if (!wrong.empty()) {
        ++damaged;
        ADD_FAILURE() << op.name << ", stopped after write " << writes << ": " << wrong << "\nrepair said:\n"
                      << repair;
      }
    }
  }
  std::cout << "crash sweep with a station working on: " << points << " crash points, the station stopped at "
            << stopped << ", " << damaged << " left damage after the repair\n";
  EXPECT_GT(points, 100);
  EXPECT_EQ(damaged, 0);
}

}  // namespace
}  // namespace quillard::admin

namespace quillard::admin {
namespace {

// The text and client a killed station may have left in a copy: version `k` of record `r`. The client and the
// text are written by one PUT, so a record whose text is not its client's version was left half written.
std::string client_version(int k) {
  return "VERSION " + std::to_string(k);
}
std::string text_version(int k, std::uint32_t r) {
  return std::string(static_cast<std::size_t>((k * 331 + static_cast<int>(r) * 7) % 1201),
                     static_cast<char>('a' + (k + static_cast<int>(r)) % 26));
}

// A real station, a process of its own, changing copies' texts as fast as it can, killed with SIGKILL at a
// moment nobody chose; then the repair, and every copy holds one whole version.
TEST(CrashSweep, StationKilledWhileChangingTextsLeavesWholeRecords) {
  TempDir dir;
  constexpr std::uint32_t kCopies = 12;
  {
    Station st(dir.path());
    for (storage::File* f : st.files.all) {
      ASSERT_EQ(storage::CREATE(*f), 0);
      ASSERT_EQ(storage::CLOSE(*f), 0);
    }
    ASSERT_EQ(storage::SHARE(st.COP), 0);
    for (std::uint32_t r = 1; r <= kCopies; ++r) {
      st.COP.clear();
      st.COP.CLIENT.assign(client_version(0));
      st.COP.MEMO.assign(text_version(0, r));
      storage::ADD(st.COP);
    }
    ASSERT_EQ(storage::CLOSE(st.COP), 0);
  }
  int kills = 0, interrupted = 0;
  for (int round = 0; round < 20; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Station st(dir.path());
      if (storage::SHARE(st.COP) != 0) _exit(2);
      halts([&] {
        for (int k = 1;; ++k) {
          for (std::uint32_t r = 1; r <= kCopies; ++r) {
            storage::GET(st.COP, r);
            st.COP.CLIENT.assign(client_version(k % 7));
            st.COP.MEMO.assign(text_version(k % 7, r));
            storage::PUT(st.COP);
          }
        }
      });
      _exit(3);
    }
    usleep(static_cast<useconds_t>(2000 + (round * 7919) % 15000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the station ended by itself with " << WEXITSTATUS(status);
    ++kills;
    std::string repair, check;
    run_check(dir.path(), true, repair);
    if (repair.find("COPY.JNL: the interrupted change") != std::string::npos) ++interrupted;
    ASSERT_EQ(run_check(dir.path(), false, check), kExitDone) << check << "\nrepair said:\n" << repair;
    Station st(dir.path());
    ASSERT_EQ(storage::SHARE(st.COP), 0);
    ASSERT_EQ(storage::RECORDS(st.COP), kCopies);
    for (std::uint32_t r = 1; r <= kCopies; ++r) {
      storage::GET(st.COP, r);
      ASSERT_EQ(st.storage.error_code(), 0);
      std::string client(st.COP.CLIENT.clipped());
      int k = -1;
      for (int v = 0; v < 7; ++v) {
        if (client == client_version(v)) k = v;
      }
      ASSERT_GE(k, 0) << "record " << r << ": client \"" << client << "\"";
      EXPECT_EQ(std::string(st.COP.MEMO.clipped()), text_version(k, r))
          << "record " << r << ", round " << round;
    }
  }
  std::cout << "killed stations: " << kills << ", " << interrupted << " in the middle of a text's change\n";
}

}  // namespace
}  // namespace quillard::admin

namespace quillard::admin {
namespace {

int run_check_through(platform::FileSystem& fs, const std::string& dir, bool repair, std::string& out) {
  platform::FakeClock clock;
  std::istringstream in;
  std::ostringstream o, e;
  AdminContext context{fs, clock, dir, in, o, e};
  int code = check_command(context, repair);
  out = o.str() + e.str();
  return code;
}

// A folder with damage of every kind the repair mends: a change of a text cut off (its journal), a lost chain
// of deleted slots and deleted count, memo blocks of no chain, a broken text chain, a slot beyond the count,
// a missing key file.
void damage(const std::string& dir) {
  platform::PosixFileSystem posix;
  platform::FaultyFileSystem faulty(posix);
  {
    Station st(dir, &faulty);
    ASSERT_EQ(storage::SHARE(st.COP), 0);
    storage::GET(st.COP, 6);
    faulty.stop_after_writes(faulty.writes() + 4, EIO);
    st.COP.MEMO.assign(std::string(400, 'J'));
    ASSERT_TRUE(halts([&] { storage::PUT(st.COP); }).has_value());
  }
  auto data = storage::testing::read_bytes(dir + "/COPY.DAT");
  storage::put32(data.data() + 33, 0);
  storage::put32(data.data() + 9, 0);
  std::uint32_t link = storage::get32(data.data() + 735 + 8 * 206 + 1);  // record 9
  storage::testing::write_bytes(dir + "/COPY.DAT", data);
  auto memo = storage::testing::read_bytes(dir + "/COPY.MEM");
  storage::put32(memo.data() + 6 + (link - 1) * 256, 9999);
  storage::testing::write_bytes(dir + "/COPY.MEM", memo);
  auto writer = storage::testing::read_bytes(dir + "/WRITER.DAT");
  storage::put32(writer.data() + 5, storage::get32(writer.data() + 5) - 1);
  storage::testing::write_bytes(dir + "/WRITER.DAT", writer);
  std::filesystem::remove(dir + "/ANNOUNCE.K01");
}

// The repair itself may be cut off at any of its writes: the next repair finishes the work, and the folder
// ends as one repair leaves it.
TEST(CrashSweep, RepairStoppedAfterAnyWriteIsFinishedByTheNextRepair) {
  TempDir root;
  const std::string model = root.file("model"), work = root.file("work");
  std::filesystem::create_directory(model);
  populate(model, true);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  damage(model);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  copy_folder(model, work);
  std::string out;
  ASSERT_EQ(run_check(work, true, out), kExitDone) << out;
  Records repaired;
  ASSERT_TRUE(read_records(work, repaired));

  int points = 0;
  platform::PosixFileSystem posix;
  for (std::uint64_t writes = 0; writes < 10000; ++writes) {
    copy_folder(model, work);
    platform::FaultyFileSystem faulty(posix);
    faulty.stop_after_writes(writes, EIO);
    run_check_through(faulty, work, true, out);
    if (!faulty.stopped()) break;
    ++points;
    std::string again, check;
    run_check(work, true, again);
    ASSERT_EQ(run_check(work, false, check), kExitDone) << "stopped after write " << writes << ":\n"
                                                        << check << "\nthe second repair said:\n"
                                                        << again;
    Records got;
    ASSERT_TRUE(read_records(work, got));
    EXPECT_EQ(got == repaired, true) << "stopped after write " << writes << "\n" << again;
  }
  std::cout << "repair stopped at " << points << " points, each finished by the next repair\n";
  EXPECT_GT(points, 20);
}

}  // namespace
}  // namespace quillard::admin
