// Stations in separate processes on one folder: concurrent adds, holds and their waits, a station killed
// while holding a record or the header lock, the open modes, and a stress run of eight stations.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "helpers.h"
#include "storage/check.h"
#include "storage/internal.h"

namespace quillard::storage {
namespace {

using namespace testing;

// A one-way pipe for "I am there" between processes.
class Signal {
 public:
  // The pipe has to exist before the fork, so that parent and child share it.
  Signal() {
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Signal() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // One byte is one signal. It stays in the pipe until read, so a post made before the other side
  // waits is not lost.
  void post() {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(fds_[1], &c, 1);
  }
  // Takes one byte, so several waiting processes need one post each.
  void wait() {
    char c;
    [[maybe_unused]] ssize_t n = ::read(fds_[0], &c, 1);
  }

 private:
  // The read end, then the write end.
  int fds_[2];
};

// Runs `body` in a child process; its result is the exit code (a halt exits with 100 + its code).
pid_t spawn(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child leaves by _exit, so the exit handlers and the destructors of objects copied from the
  // parent do not run in it. What `body` made itself is destroyed when it returns. A halt with
  // code 5 comes back as 105. A failed EXPECT in the child would not reach the parent's results,
  // so the bodies report by their return value.
  int code = 0;
  auto halt = halts([&] { code = body(); });
  if (halt) code = 100 + halt->code;
  ::_exit(code);
}

// Waits for the child to end and gives its exit code, or the negative signal number if a signal
// ended it: -9 for SIGKILL.
int finish(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

class Sharing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The files are made and closed before a test forks its children, so each station opens files
    // that already exist.
    Station maker(dir.path());
    ASSERT_EQ(CREATE(maker.COP), 0);
    ASSERT_EQ(CLOSE(maker.COP), 0);
  }
  // Derives the other fields from the client's name, so a test can work out a record's key values
  // again. The name must not be empty, since its last character is taken.
  static void fill(CopFile& cop, const std::string& client, int memo) {
    cop.clear();
    cop.CLIENT.assign(client);
    cop.NEEDEDBY.set(72687 + static_cast<int>(client.size()) % 50);
    cop.PRODUCT.assign(client.substr(0, 3));
    cop.ANNOUNCER.assign(client.substr(client.size() - 1));
    cop.MEMO.assign(std::string(static_cast<std::size_t>(memo), 'm'));
  }
  // Reads all clients back through a station of its own, by a walk along a key. A multiset keeps
  // doubles, so a record met twice shows up as surely as a lost one.
  std::multiset<std::string> clients() {
    Station st(dir.path());
    std::multiset<std::string> out;
    EXPECT_EQ(SHARE(st.COP), 0);
    SET(st.COP.NEEDKEY);
    for (NEXT(st.COP); st.storage.error_code() == 0; NEXT(st.COP))
      out.insert(std::string(st.COP.CLIENT.clipped()));
    EXPECT_EQ(check_file(st.COP), std::vector<std::string>{});
    return out;
  }

  TempDir dir;
};

TEST_F(Sharing, TwoStationsAddingAtOnceLoseNothing) {
  Signal go;
  std::vector<pid_t> children;
  for (int k = 0; k < 2; ++k) {
    children.push_back(spawn([&, k] {
      // Each child opens its files before it waits, so that the adds themselves run side by side
      // and not the start-up.
      Station st(dir.path(), nullptr, true);
      if (SHARE(st.COP) != 0) return 1;
      go.wait();
      for (int i = 0; i < 300; ++i) {
        // The memo lengths run through 0 to 699 (i = 13 gives 689, i = 14 gives 42), so the adds
        // take from no block up to three and compete for the memo file too.
        fill(st.COP, "S" + std::to_string(k) + "-" + std::to_string(i), (i * 53) % 700);
        ADD(st.COP);
        if (st.storage.error_code() != 0) return 2;
      }
      return CLOSE(st.COP);
    }));
  }
  // One post for each child.
  go.post();
  go.post();
  for (pid_t p : children)
    EXPECT_EQ(finish(p), 0);
  std::multiset<std::string> all = clients();
  // The total together with the single counts below rules out lost, doubled and foreign records.
  EXPECT_EQ(all.size(), 600u);
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 300; ++i)
      EXPECT_EQ(all.count("S" + std::to_string(k) + "-" + std::to_string(i)), 1u);
  }
}

TEST_F(Sharing, HeldRecordMakesHoldAndGetWaitUntilReleased) {
  {
    Station st(dir.path());
    ASSERT_EQ(SHARE(st.COP), 0);
    fill(st.COP, "ORIGINAL", 10);
    ADD(st.COP);
  }
  // `holding` tells the parent that the record is held, `proceed` tells the child that the parent
  // has its files open and goes on to ask for the record.
  Signal holding, proceed;
  pid_t child = spawn([&] {
    Station st(dir.path(), nullptr, true);
    if (SHARE(st.COP) != 0) return 1;
    HOLD(st.COP);
    GET(st.COP, 1);
    if (st.storage.error_code() != 0) return 2;
    holding.post();
    proceed.wait();
    ::usleep(300 * 1000);  // the other station is waiting by now
    st.COP.CLIENT.assign("CHANGED BY THE HOLDER");
    // The holder's PUT also ends its hold, which lets the waiting GET go on.
    PUT(st.COP);
    return st.storage.error_code();
  });
  holding.wait();
  Station st(dir.path(), nullptr, true);
  ASSERT_EQ(SHARE(st.COP), 0);
  proceed.post();
  // Had this GET not waited, it would have read ORIGINAL.
  HOLD(st.COP);
  GET(st.COP, 1);
  EXPECT_EQ(st.storage.error_code(), 0);
  // It waited for the holder's change.
  EXPECT_EQ(std::string(st.COP.CLIENT.clipped()), "CHANGED BY THE HOLDER");
  EXPECT_TRUE(st.COP.state.holding);
  EXPECT_EQ(finish(child), 0);
}

TEST_F(Sharing, HoldWithAWaitingTimeEndsWith43AndPutDeleteRefuse) {
  {
    Station st(dir.path());
    ASSERT_EQ(SHARE(st.COP), 0);
    fill(st.COP, "HELD", 300);
    ADD(st.COP);
  }
  Signal holding, done;
  pid_t child = spawn([&] {
    Station st(dir.path(), nullptr, true);
    if (SHARE(st.COP) != 0) return 1;
    HOLD(st.COP);
    GET(st.COP, 1);
    holding.post();
    done.wait();
    return 0;
  });
  holding.wait();
  Station st(dir.path(), nullptr, true);
  ASSERT_EQ(SHARE(st.COP), 0);
  // Waits one second at most, while the child keeps its hold until `done`.
  HOLD(st.COP, 1);
  GET(st.COP, 1);
  EXPECT_EQ(st.storage.error_code(), platform::kRecordAlreadyHeld);
  EXPECT_EQ(POINTER(st.COP), 0u);
  // Read without a hold, then PUT and DELETE: refused, nothing changed.
  GET(st.COP, 1);
  // The GET that gave up left no current record. Without this second read PUT and DELETE would be
  // refused for that reason, with the same code, and the test would say nothing about the hold.
  ASSERT_EQ(st.storage.error_code(), 0);
  std::vector<unsigned char> dat = read_bytes(dir.file("COPY.DAT"));
  std::vector<unsigned char> mem = read_bytes(dir.file("COPY.MEM"));
  std::vector<unsigned char> key = read_bytes(dir.file("COPY.K01"));
  // Both a field and the memo are changed, so that a PUT that wrote any part before it looked at
  // the hold would show in the files compared below.
  st.COP.CLIENT.assign("NOT MINE");
  st.COP.MEMO.assign("OTHER TEXT");
  PUT(st.COP);
  EXPECT_EQ(st.storage.error_code(), platform::kRecordNotAvailable);
  DELETE(st.COP);
  EXPECT_EQ(st.storage.error_code(), platform::kRecordNotAvailable);
  EXPECT_EQ(read_bytes(dir.file("COPY.DAT")), dat);
  EXPECT_EQ(read_bytes(dir.file("COPY.MEM")), mem);
  EXPECT_EQ(read_bytes(dir.file("COPY.K01")), key);
  done.post();
  EXPECT_EQ(finish(child), 0);
}

TEST_F(Sharing, KilledHolderLeavesItsMarkWhichGoesStale) {
  {
    Station st(dir.path());
    ASSERT_EQ(SHARE(st.COP), 0);
    fill(st.COP, "ABANDONED", 0);
    ADD(st.COP);
  }
  Signal holding;
  pid_t child = spawn([&] {
    Station st(dir.path(), nullptr, true);
    if (SHARE(st.COP) != 0) return 1;
    HOLD(st.COP);
    GET(st.COP, 1);
    holding.post();
    // The child neither releases nor closes. SIGKILL ends it with no chance to tidy up.
    for (;;)
      ::pause();
  });
  holding.wait();
  ::kill(child, SIGKILL);
  EXPECT_EQ(finish(child), -SIGKILL);
  // Record 1 starts at offset 735, and its first byte has 0x40 added while it is held: 0x01
  // becomes 0x41.
  EXPECT_EQ(read_bytes(dir.file("COPY.DAT"))[735], 0x41);  // the mark stays
  Station st(dir.path(), nullptr, true);
  // One second instead of a longer wait before the dead station's mark counts as stale.
  st.storage.set_stale_hold_time(1);
  ASSERT_EQ(SHARE(st.COP), 0);
  HOLD(st.COP);
  GET(st.COP, 1);
  EXPECT_EQ(st.storage.error_code(), 0);
  EXPECT_TRUE(st.COP.state.holding);
  // The byte is the same as the dead station's, so the `holding` flag above and the RELEASE below
  // are what show that the hold has changed hands.
  EXPECT_EQ(read_bytes(dir.file("COPY.DAT"))[735], 0x41);  // now this station's mark
  RELEASE(st.COP);
  EXPECT_EQ(read_bytes(dir.file("COPY.DAT"))[735], 0x01);
}

// Passes every call through, but stops for good in the header write of the data file once armed.
class StallingFileSystem final : public platform::ForwardingFileSystem {
 public:
  // The base class is built before posix_, so it is given a reference to a member that may not be
  // used until this constructor is done.
  explicit StallingFileSystem(Signal& stalled) : ForwardingFileSystem(posix_), stalled_(stalled) {}
  long pwrite(int fd, const void* b, std::size_t n, std::int64_t off) override {
    // A write of kHeaderSize bytes at offset 0 is taken for the header. The signal goes out before
    // the stop, and the write is never passed on, so the file keeps its old header.
    if (armed && off == 0 && n == kHeaderSize) {
      stalled_.post();
      for (;;)
        ::pause();
    }
    return ForwardingFileSystem::pwrite(fd, b, n, off);
  }

  bool armed = false;

 private:
  platform::PosixFileSystem posix_;
  Signal& stalled_;
};

TEST_F(Sharing, KilledStationsHeaderLockIsGoneAtOnce) {
  Signal stalled;
  pid_t child = spawn([&] {
    StallingFileSystem fs(stalled);
    Station st(dir.path(), &fs, true);
    if (SHARE(st.COP) != 0) return 1;
    // Armed only after the open, so that a header write during SHARE would not stop the child too
    // early.
    fs.armed = true;
    fill(st.COP, "NEVER FINISHED", 0);
    ADD(st.COP);  // stops inside, holding the header lock
    return 2;
  });
  stalled.wait();
  platform::PosixFileSystem posix;
  int fd = posix.open(dir.file("COPY.DAT"), platform::OpenMode::kReadWrite);
  ASSERT_GE(fd, 0);
  // The lock on the first byte is tested from this process: 1 means that another holds it, 0 that
  // it is free.
  EXPECT_EQ(posix.test_lock(fd, platform::LockType::kWrite, 0, 1), 1);
  ::kill(child, SIGKILL);
  // kill only sends the signal. The lock is sure to be gone once the child has ended, so the test
  // waits for that.
  finish(child);
  EXPECT_EQ(posix.test_lock(fd, platform::LockType::kWrite, 0, 1), 0);
  posix.close(fd);
  Station st(dir.path(), nullptr, true);
  ASSERT_EQ(SHARE(st.COP), 0);
  // The add broken off half-way must neither block the next one nor leave damage that the
  // structural check finds.
  fill(st.COP, "AFTER", 0);
  ADD(st.COP);
  EXPECT_EQ(st.storage.error_code(), 0);
  EXPECT_EQ(check_file(st.COP), std::vector<std::string>{});
}

TEST_F(Sharing, KeyWalkFindsItsPlaceAfterAnotherProcessChangesTheFile) {
  Station st(dir.path(), nullptr, true);
  ASSERT_EQ(SHARE(st.COP), 0);
  for (int i = 0; i < 40; ++i) {
    fill(st.COP, "C" + std::to_string(100 + i * 2), 0);  // C100, C102, ... C178
    ADD(st.COP);
  }
  SET(st.COP.CLIENTKEY);
  // The tenth record is C118, as 100 + 9 * 2 = 118.
  for (int i = 0; i < 10; ++i)
    NEXT(st.COP);
  ASSERT_EQ(std::string(st.COP.CLIENT.clipped()), "C118");
  pid_t child = spawn([&] {
    Station other(dir.path(), nullptr, true);
    if (SHARE(other.COP) != 0) return 1;
    for (int i = 0; i < 60; ++i) {                            // enough to split the nodes around the place
      fill(other.COP, "C" + std::to_string(101 + 2 * i), 0);  // odd numbers between and beyond
      ADD(other.COP);
    }
    // The key is looked up with the values fill() gave the record: C120 has four characters, so
    // its NEEDEDBY is 72687 + 4.
    other.COP.CLIENT.assign("C120");
    other.COP.NEEDEDBY.set(72687 + 4);
    GET(other.COP, other.COP.CLIENTKEY);
    if (other.storage.error_code() != 0) return 2;
    DELETE(other.COP);
    return other.storage.error_code();
  });
  ASSERT_EQ(finish(child), 0);
  std::vector<std::string> next;
  for (int i = 0; i < 4; ++i) {
    NEXT(st.COP);
    next.push_back(std::string(st.COP.CLIENT.clipped()));
  }
  // C119, C121 and C123 are the other process's, C120 is deleted, and C122 was there before.
  EXPECT_EQ(next, (std::vector<std::string>{"C119", "C121", "C122", "C123"}));
  PREVIOUS(st.COP);
  EXPECT_EQ(std::string(st.COP.CLIENT.clipped()), "C122");
}

TEST_F(Sharing, ExclusiveOpenFailsWhileAnotherStationHasTheFileShared) {
  Signal open, done;
  pid_t child = spawn([&] {
    Station st(dir.path(), nullptr, true);
    if (SHARE(st.COP) != 0) return 1;
    open.post();
    done.wait();
    return CLOSE(st.COP);
  });
  open.wait();
  Station st(dir.path(), nullptr, true);
  // The same refusal comes as a halt from BUILD and as a return value from CREATE.
  auto h = halts([&] { BUILD(st.COP); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kAccessDenied);
  EXPECT_EQ(CREATE(st.COP), platform::kAccessDenied);  // and it is not emptied under the other station
  EXPECT_EQ(st.COP.state.open, OpenState::kClosed);
  done.post();
  EXPECT_EQ(finish(child), 0);
  // With the other station gone BUILD succeeds, and it leaves the file open here for this station
  // alone.
  EXPECT_FALSE(halts([&] { BUILD(st.COP); }));
  // While this station has it alone, another can only read it.
  Signal tried;
  child = spawn([&] {
    Station other(dir.path(), nullptr, true);
    int code = SHARE(other.COP);
    tried.post();
    return code;
  });
  tried.wait();
  EXPECT_EQ(finish(child), platform::kFileOpenedReadOnly);
  CLOSE(st.COP);
}

TEST_F(Sharing, EightStationsAtRandomForTwoSeconds) {
  constexpr int kStations = 8;
  Signal go;
  std::vector<pid_t> children;
  for (int k = 0; k < kStations; ++k) {
    children.push_back(spawn([&, k] {
      Station st(dir.path(), nullptr, true);
      // Much longer than the two-second run, so that a live station's hold is not taken for a
      // stale one.
      st.storage.set_stale_hold_time(60);
      if (SHARE(st.COP) != 0) return 1;
      // Each station gets its own seed (1, 7920, 15839 and so on) and so its own order of
      // operations.
      std::mt19937 rng(static_cast<unsigned>(k * 7919 + 1));
      // A station changes and deletes only records it added itself, so it knows what each must
      // contain while the others work on the same files.
      std::map<std::uint32_t, std::string> mine;  // record number, client
      go.wait();
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      int n = 0;
      while (std::chrono::steady_clock::now() < until) {
        int op = static_cast<int>(rng() % 10);
        if (mine.empty() || op < 5) {
          // The station number and a counter that never goes back make each client name unique in
          // the whole run.
          std::string client = "P" + std::to_string(k) + "-" + std::to_string(n++);
          fill(st.COP, client, static_cast<int>(rng() % 1201));
          ADD(st.COP);
          if (st.storage.error_code() != 0) return 2;
          mine[POINTER(st.COP)] = client;
        } else {
          auto it = mine.begin();
          std::advance(it, static_cast<long>(rng() % mine.size()));
          HOLD(st.COP);
          GET(st.COP, it->first);
          // Another client under this number would mean that the record was overwritten or its
          // number given out twice.
          if (st.storage.error_code() != 0 || std::string(st.COP.CLIENT.clipped()) != it->second) return 3;
          if (op < 8) {
            // CLIENT is left as it is, so the name kept in `mine` stays right.
            st.COP.MUSIC.assign("TAKE " + std::to_string(n));
            st.COP.ANNOUNCER.assign(std::to_string(rng() % 5));
            st.COP.MEMO.assign(std::string(rng() % 1201, 'q'));
            PUT(st.COP);
          } else {
            DELETE(st.COP);
            mine.erase(it);
          }
          if (st.storage.error_code() != 0) return 4;
        }
        if (rng() % 50 == 0) {  // a walk now and then
          // Nothing is compared here. The walk reads a key while others change it, and a halt on
          // the way would end the child with 100 + its code.
          SET(st.COP.PRODKEY);
          for (int i = 0; i < 20; ++i)
            NEXT(st.COP);
        }
      }
      // The child's memory is its own, so its list reaches the parent through a file, which is
      // closed when this body returns.
      std::ofstream out(dir.file("P" + std::to_string(k) + ".txt"));
      for (const auto& [r, client] : mine)
        out << client << "\n";
      return CLOSE(st.COP);
    }));
  }
  for (int k = 0; k < kStations; ++k)
    go.post();
  for (pid_t p : children)
    EXPECT_EQ(finish(p), 0);
  std::multiset<std::string> expected;
  for (int k = 0; k < kStations; ++k) {
    std::ifstream in(dir.file("P" + std::to_string(k) + ".txt"));
    for (std::string line; std::getline(in, line);)
      expected.insert(line);
  }
  // Guards against a run that did too little to prove anything.
  EXPECT_GT(expected.size(), 100u);
  EXPECT_EQ(clients(), expected);
}

}  // namespace
}  // namespace quillard::storage
