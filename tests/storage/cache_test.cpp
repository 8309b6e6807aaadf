// Nodes kept between operations: the cache's own bound and order, and two stations in separate processes
// where every change the other station makes (adds, deletes, key changes, memo changes, a rebuild) is seen by
// the next operation of a station whose cache holds the nodes of before. Also the system calls of the read
// and write paths, counted by the file interface.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "helpers.h"
#include "storage/check.h"
#include "storage/node_cache.h"

namespace quillard::storage {
namespace {

using namespace testing;

// ---- the cache alone ----

Node node_with(unsigned char marker) {
  Node n;
  n.bytes[100] = marker;
  return n;
}

TEST(NodeCacheAlone, KeepsItsBudgetAndLetsTheLeastRecentlyUsedGo) {
  NodeCache cache;
  cache.set_budget(4 * kNodeSize);
  cache.set_lasting(true);
  for (std::uint32_t n = 1; n <= 4; ++n)
    cache.put(0, n, node_with(static_cast<unsigned char>(n)));
  ASSERT_NE(cache.find(0, 1), nullptr);  // 1 is now the most recent; 2 the least
  cache.put(1, 1, node_with(50));        // same node number, another key: a node of its own
  EXPECT_EQ(cache.size(), 4u);
  EXPECT_EQ(cache.find(0, 2), nullptr);
  ASSERT_NE(cache.find(0, 1), nullptr);
  EXPECT_EQ(cache.find(0, 1)->bytes[100], 1);
  EXPECT_EQ(cache.find(1, 1)->bytes[100], 50);
  cache.put(0, 3, node_with(33));  // a write replaces the node kept
  EXPECT_EQ(cache.find(0, 3)->bytes[100], 33);
  cache.drop_key(0);
  EXPECT_EQ(cache.find(0, 1), nullptr);
  EXPECT_NE(cache.find(1, 1), nullptr);
}

TEST(NodeCacheAlone, ACacheThatDoesNotLastServesOneOperation) {
  NodeCache cache;
  cache.set_budget(0);  // the setting off
  cache.set_lasting(true);
  EXPECT_FALSE(cache.lasting());
  cache.start_operation();
  cache.put(0, 7, node_with(7));
  EXPECT_NE(cache.find(0, 7), nullptr);  // within the operation
  cache.start_operation();
  EXPECT_EQ(cache.find(0, 7), nullptr);
}

// Nodes kept by an operation while the cache did not last (one that could not take the header lock) are not
// trusted once it lasts again: another station may have changed them meanwhile.
TEST(NodeCacheAlone, NodesKeptWhileItDidNotLastAreGoneOnceItLastsAgain) {
  NodeCache cache;
  cache.set_budget(64 * kNodeSize);
  cache.set_lasting(false);
  cache.start_operation();
  cache.put(0, 7, node_with(7));
  cache.set_lasting(true);
  EXPECT_EQ(cache.find(0, 7), nullptr);
  cache.put(0, 7, node_with(7));
  cache.start_operation();
  EXPECT_NE(cache.find(0, 7), nullptr);  // kept while it lasts
}

// A node kept while it was a leaf, then the root (the tree shrank to it), then a leaf again (a new root above
// it): what is kept of it must be what it is now.
TEST(NodeCacheInUse, ARootThatBecomesALeafAgainIsTakenAsItIsNow) {
  TempDir dir;
  Station st(dir.path());
  ASSERT_EQ(CREATE(st.ANN), 0);
  ASSERT_EQ(CLOSE(st.ANN), 0);
  ASSERT_EQ(SHARE(st.ANN), 0);
  std::set<std::string> names;
  auto add = [&](int i) {
    st.ANN.clear();
    st.ANN.NAME.assign(name_of(i));
    ADD(st.ANN);
    ASSERT_EQ(st.storage.error_code(), 0);
    names.insert(name_of(i));
  };
  auto remove = [&](int i) {
    st.ANN.clear();
    st.ANN.NAME.assign(name_of(i));
    GET(st.ANN, st.ANN.NAMEKEY);
    ASSERT_EQ(st.storage.error_code(), 0);
    DELETE(st.ANN);
    ASSERT_EQ(st.storage.error_code(), 0);
    names.erase(name_of(i));
  };
  for (int i = 0; i < 21; ++i)
    add(i);  // leaves 1 and 2 under a root 3
  ASSERT_EQ(st.ANN.state.keys[0].header.depth, 2);
  remove(20);  // leaf 2 goes, and leaf 1 becomes the root
  ASSERT_EQ(st.ANN.state.keys[0].header.root, 1u);
  for (int i = 0; i < 5; ++i)
    remove(i);  // the root changes
  for (int i = 30; i < 37; ++i)
    add(i);  // the root splits: node 1 is a leaf again, under a new root
  ASSERT_EQ(st.ANN.state.keys[0].header.depth, 2);
  EXPECT_EQ(check_file(st.ANN), std::vector<std::string>{});
  std::set<std::string> walked;
  SET(st.ANN.NAMEKEY);
  for (NEXT(st.ANN); st.storage.error_code() == 0; NEXT(st.ANN))
    walked.insert(std::string(st.ANN.NAME.clipped()));
  EXPECT_EQ(walked, names);
}

// ---- two stations in two processes ----

// Commands from the test to the other station's process, and its answers.
class Channel {
 public:
  Channel() {
    if (::pipe(to_child_) != 0 || ::pipe(to_parent_) != 0) to_child_[0] = to_parent_[0] = -1;
  }
  ~Channel() {
    for (int fd : {to_child_[0], to_child_[1], to_parent_[0], to_parent_[1]})
      ::close(fd);
  }
  void send(int fd, int value) { [[maybe_unused]] ssize_t n = ::write(fd, &value, sizeof value); }
  int receive(int fd) {
    int value = -1;
    if (::read(fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) return -1;
    return value;
  }
  // After the fork each side closes the ends it does not use: a side that ends is then seen to end.
  void child_side() { close_ends(to_child_[1], to_parent_[0]); }
  void parent_side() { close_ends(to_child_[0], to_parent_[1]); }
  int command() { return receive(to_child_[0]); }
  // The first answer: the other station's open.
  int opened() { return receive(to_parent_[0]); }
  void answer(int value) { send(to_parent_[1], value); }
  // Sends a command and waits for its answer.
  int ask(int value) {
    send(to_child_[1], value);
    return receive(to_parent_[0]);
  }

 private:
  void close_ends(int& a, int& b) {
    ::close(a);
    ::close(b);
    a = b = -1;
  }
  int to_child_[2];
  int to_parent_[2];
};

const char* const kClients[] = {"ACME", "BETA", "CASCADE", "DELTA", "EAGLE", "FALCON", "GOLDEN"};
const char* const kPeople[] = {"ANN", "BOB", "CARL", "DORA"};

void fill(CopFile& cop, std::mt19937& rng, int serial) {
  cop.clear();
  cop.CLIENT.assign(std::string(kClients[rng() % std::size(kClients)]) + " " + std::to_string(rng() % 3));
  cop.NEEDEDBY.set(static_cast<std::int32_t>(80000 + rng() % 20));
  cop.PRODUCT.assign(std::string("PRODUCT ") + static_cast<char>('A' + rng() % 5));
  cop.ANNOUNCER.assign(kPeople[rng() % std::size(kPeople)]);
  cop.SALESPERSON.assign(kPeople[rng() % std::size(kPeople)]);
  cop.MEMO.assign("memo " + std::to_string(serial) + std::string(rng() % 700, 'x'));
}

// What a station sees: every key walked with NEXT, each record with its key fields and memo; then a GET by
// key of every client value and what it found.
std::string view(Station& st, int first_key) {
  std::ostringstream out;
  CopFile& COP = st.COP;
  Key* keys[] = {&COP.CLIENTKEY, &COP.NEEDKEY, &COP.PRODKEY, &COP.ANNOUNCEKEY, &COP.SALESPERKEY};
  auto gets = [&] {
    for (const char* c : kClients) {
      for (int i = 0; i < 3; ++i) {
        for (int d = 0; d < 20; d += 7) {
          COP.clear();
          COP.CLIENT.assign(std::string(c) + " " + std::to_string(i));
          COP.NEEDEDBY.set(80000 + d);
          GET(COP, COP.CLIENTKEY);
          out << "get " << c << i << "/" << d << " " << st.storage.error_code() << " " << POINTER(COP) << " "
              << COP.MEMO.clipped().substr(0, 9) << "\n";
        }
      }
    }
  };
  // The first operation after the other station's change varies: a GET by key, or a walk of each key.
  if (first_key < 0) gets();
  for (int j = 0; j < 5; ++j) {
    int k = (std::max(first_key, 0) + j) % 5;
    SET(*keys[k]);
    out << "key " << k << ":";
    for (NEXT(COP); st.storage.error_code() == 0; NEXT(COP)) {
      out << " " << POINTER(COP) << "=" << COP.CLIENT.clipped() << "/" << COP.ANNOUNCER.clipped() << "/"
          << COP.MEMO.clipped().size();
    }
    out << "\n";
  }
  if (first_key >= 0) gets();
  return out.str();
}

// The same view from a station that has just opened the files: nothing of before in its memory.
std::string fresh_view(const std::string& dir, int first_key) {
  Station st(dir);
  int opened = SHARE(st.COP);
  EXPECT_TRUE(opened == 0 || opened == platform::kFileOpenedReadOnly) << opened;
  std::string v = view(st, first_key);
  EXPECT_EQ(check_file(st.COP), std::vector<std::string>{});
  return v;
}

// The other station's changes, one kind per command.
enum Change { kAdds, kDeletes, kKeyChanges, kMemoChanges, kKinds };

int change(Station& st, int kind, std::mt19937& rng, int& serial) {
  CopFile& COP = st.COP;
  auto some_record = [&]() -> bool {
    for (int tries = 0; tries < 50; ++tries) {
      GET(COP, 1 + static_cast<std::uint32_t>(rng() % COP.state.data.header.slots));
      if (st.storage.error_code() == 0) return true;
    }
    return false;
  };
  for (int i = 0; i < 25; ++i) {
    switch (kind) {
      case kAdds:
        fill(COP, rng, ++serial);
        ADD(COP);
        break;
      case kDeletes:
        if (some_record()) DELETE(COP);
        break;
      case kKeyChanges:
        if (some_record()) {
          COP.CLIENT.assign(std::string(kClients[rng() % std::size(kClients)]) + " " +
                            std::to_string(rng() % 3));
          COP.ANNOUNCER.assign(kPeople[rng() % std::size(kPeople)]);
          PUT(COP);
        }
        break;
      case kMemoChanges:
        if (some_record()) {
          COP.MEMO.assign("changed " + std::to_string(++serial) + std::string(rng() % 1100, 'y'));
          PUT(COP);
        }
        break;
    }
    if (st.storage.error_code() != 0) return st.storage.error_code();
  }
  return 0;
}

class TwoStations : public ::testing::Test {
 protected:
  void SetUp() override {
    Station maker(dir.path());
    ASSERT_EQ(CREATE(maker.COP), 0);
    ASSERT_EQ(CLOSE(maker.COP), 0);
    ASSERT_EQ(SHARE(maker.COP), 0);
    std::mt19937 rng(17);
    for (int i = 0; i < 400; ++i) {
      fill(maker.COP, rng, i);
      ADD(maker.COP);
      ASSERT_EQ(maker.storage.error_code(), 0);
    }
  }
  // Runs the other station in a process of its own: it opens the files (shared, or for itself alone), then
  // answers each command with the result of `body`.
  pid_t other_station(Channel& channel, bool shared, const std::function<int(Station&, int command)>& body) {
    pid_t pid = ::fork();
    if (pid != 0) {
      channel.parent_side();
      return pid;
    }
    channel.child_side();
    int code = 0;
    auto halt = halts([&] {
      Station st(dir.path(), nullptr, true);
      int opened = shared ? SHARE(st.COP) : (GET(st.COP, 1), st.storage.error_code());
      channel.answer(opened);
      for (int command = channel.command(); command >= 0; command = channel.command())
        channel.answer(body(st, command));
    });
    if (halt) code = 100 + halt->code;
    ::_exit(code);
  }
  static int finish(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  TempDir dir;
};

TEST_F(TwoStations, EveryChangeOfTheOtherStationIsSeenByTheNextOperation) {
  Station a(dir.path(), nullptr, true);
  ASSERT_EQ(SHARE(a.COP), 0);
  ASSERT_GT(a.storage.node_cache_bytes(), 0u);
  Channel channel;
  std::mt19937 rng(99);
  int serial = 1000;
  pid_t b = other_station(
      channel, true, [&](Station& st, int command) { return change(st, command % kKinds, rng, serial); });
  ASSERT_EQ(channel.opened(), 0);
  for (int step = 0; step < 12; ++step) {
    std::string before = view(a, step % 5);  // every node of the trees is now in A's cache
    ASSERT_EQ(before, fresh_view(dir.path(), step % 5));
    ASSERT_GT(a.COP.state.nodes.size(), 20u);
    ASSERT_EQ(channel.ask(step), 0) << "change " << step;
    // A's next operation, whichever it is (a GET by key, or a walk of any key), sees what the files now
    // hold, as a station that has just opened them sees it.
    int first = step % 3 == 2 ? -1 : (step * 2) % 5;
    std::string after = view(a, first);
    ASSERT_NE(after, before) << "change " << step << " changed nothing";
    ASSERT_EQ(after, fresh_view(dir.path(), first)) << "change " << step;
  }
  channel.ask(-1);
  EXPECT_EQ(finish(b), 0);
}

TEST_F(TwoStations, ARebuildMadeWhileThisStationReadsIsSeen) {
  // The other station has the file for itself alone (an implicit open), so this one can only read; then the
  // other rebuilds the keys, and nothing but the trees changes: every node gets another number.
  Channel channel;
  pid_t b = other_station(channel, false, [&](Station& st, int) { return BUILD(st.COP); });
  ASSERT_EQ(channel.opened(), 0);
  Station a(dir.path(), nullptr, true);
  ASSERT_EQ(SHARE(a.COP), platform::kFileOpenedReadOnly);
  std::string before = view(a, 0);
  ASSERT_EQ(channel.ask(0), 0);
  std::string after;
  auto halt = halts([&] { after = view(a, 1); });
  ASSERT_FALSE(halt) << halt->code << " " << halt->place;
  EXPECT_EQ(after, fresh_view(dir.path(), 1));
  EXPECT_EQ(view(a, 0), before);  // the same records in the same orders
  channel.ask(-1);
  EXPECT_EQ(finish(b), 0);
}

TEST_F(TwoStations, ChangesOfBothStationsInTurnNeverWriteOverEachOther) {
  // Each station keeps the lengths of the data and memo files from one of its changes to the next while the
  // stamp stays; the other station's adds, text changes and deletes in between (slots and blocks appended,
  // blocks freed and taken again) must make it ask again, or its next change would write over them.
  Station a(dir.path(), nullptr, true);
  ASSERT_EQ(SHARE(a.COP), 0);
  Channel channel;
  std::mt19937 rng_b(5);
  int serial_b = 5000;
  pid_t b = other_station(
      channel, true, [&](Station& st, int command) { return change(st, command % kKinds, rng_b, serial_b); });
  ASSERT_EQ(channel.opened(), 0);
  std::mt19937 rng_a(6);
  int serial_a = 9000;
  for (int step = 0; step < 16; ++step) {
    ASSERT_EQ(change(a, (step + 2) % kKinds, rng_a, serial_a), 0) << "A, change " << step;
    ASSERT_EQ(channel.ask(step), 0) << "B, change " << step;
    ASSERT_EQ(check_file(a.COP), std::vector<std::string>{}) << "after change " << step;
    ASSERT_EQ(view(a, step % 5), fresh_view(dir.path(), step % 5)) << "after change " << step;
  }
  channel.ask(-1);
  EXPECT_EQ(finish(b), 0);
}

// ---- system calls per operation ----

// The file system with the lengths asked of it counted apart.
class CountingFileSystem final : public platform::ForwardingFileSystem {
 public:
  CountingFileSystem() : ForwardingFileSystem(posix_) {}
  int open(const std::string& path, platform::OpenMode mode) override {
    int fd = ForwardingFileSystem::open(path, mode);
    if (fd >= 0) paths[fd] = path;
    return fd;
  }
  long pread(int fd, void* b, std::size_t n, std::int64_t o) override {
    if (is(fd, ".MEM")) ++memo_calls;
    return ForwardingFileSystem::pread(fd, b, n, o);
  }
  long pwrite(int fd, const void* b, std::size_t n, std::int64_t o) override {
    if (is(fd, ".MEM")) ++memo_calls;
    return ForwardingFileSystem::pwrite(fd, b, n, o);
  }
  std::int64_t size(int fd) override {
    // (The journal's length is asked by every change, to see whether a change was cut off.)
    if (is(fd, ".MEM")) ++sizes;
    if (is(fd, ".DAT")) ++data_sizes;
    return ForwardingFileSystem::size(fd);
  }

  int sizes = 0;       // lengths asked of the memo file
  int data_sizes = 0;  // of the data file
  int memo_calls = 0;  // reads and writes of the memo file
  std::map<int, std::string> paths;

 private:
  bool is(int fd, const char* extension) {
    const std::string& path = paths[fd];
    return path.size() >= 4 && path.compare(path.size() - 4, 4, extension) == 0;
  }
  platform::PosixFileSystem posix_;
};

class Calls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CREATE(st.COP), 0);
    ASSERT_EQ(CLOSE(st.COP), 0);
    ASSERT_EQ(SHARE(st.COP), 0);
    std::mt19937 rng(3);
    for (int i = 0; i < 3000; ++i) {
      fill(st.COP, rng, i);
      ADD(st.COP);
    }
  }
  template <typename F>
  std::uint64_t calls(F&& f) {
    std::uint64_t before = counting.calls();
    f();
    EXPECT_EQ(st.storage.error_code(), 0);
    return counting.calls() - before;
  }
  TempDir dir;
  CountingFileSystem counting;
  Station st{dir.path(), &counting};
};

TEST_F(Calls, ReadsMakeTheProtocolsCallsAndOneReadOfTheSlotAndOfTheMemo) {
  CopFile& COP = st.COP;
  SET(COP.ANNOUNCEKEY);
  for (int i = 0; i < 3000; ++i)
    NEXT(COP);  // every node read once
  // A GET by key: lock, header, slot, memo (its blocks written together, read together), unlock.
  for (int i = 0; i < 20; ++i) {
    GET(COP, static_cast<std::uint32_t>(1 + i * 97));
    std::string client(COP.CLIENT.clipped());
    std::int32_t needed = COP.NEEDEDBY.get();
    COP.clear();
    COP.CLIENT.assign(client);
    COP.NEEDEDBY.set(needed);
    EXPECT_EQ(calls([&] { GET(COP, COP.CLIENTKEY); }), 5u);
  }
  SET(COP.PRODKEY);
  NEXT(COP);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(calls([&] { NEXT(COP); }), 5u);
  // A file without memos: the protocol's three calls and the slot.
  ASSERT_EQ(CREATE(st.ANN), 0);
  for (int i = 0; i < 300; ++i) {
    st.ANN.clear();
    st.ANN.NAME.assign(name_of(i % 50));
    ADD(st.ANN);
  }
  CLOSE(st.ANN);
  ASSERT_EQ(SHARE(st.ANN), 0);
  SET(st.ANN.NAMEKEY);
  for (int i = 0; i < 300; ++i)
    NEXT(st.ANN);
  SET(st.ANN.NAMEKEY);
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(calls([&] { NEXT(st.ANN); }), 4u);
}

TEST_F(Calls, AnAddAmongManyEqualValuesDescendsOnce) {
  // Four announcers and four salespeople among 3,000 records: each value fills hundreds of leaves.
  std::mt19937 rng(8);
  std::uint64_t most = 0, total = 0;
  for (int i = 0; i < 200; ++i) {
    fill(st.COP, rng, i);
    std::uint64_t c = calls([&] { ADD(st.COP); });
    most = std::max(most, c);
    total += c;
  }
  EXPECT_LE(total / 200, 30u);
  EXPECT_LE(most, 45u);
  EXPECT_EQ(check_file(st.COP), std::vector<std::string>{});
}

TEST_F(Calls, AddPutAndDeleteNeverAskTheMemoFileLengthOnceItIsKnown) {
  std::mt19937 rng(4);
  GET(st.COP, 1);
  DELETE(st.COP);  // the memo file's length is now known
  int sizes = counting.sizes;
  for (int i = 0; i < 50; ++i) {
    GET(st.COP, static_cast<std::uint32_t>(2 + rng() % 2999));
    if (st.storage.error_code() != 0) continue;
    st.COP.ANNOUNCER.assign(kPeople[rng() % std::size(kPeople)]);
    EXPECT_LE(calls([&] { PUT(st.COP); }), 30u);
    GET(st.COP, static_cast<std::uint32_t>(2 + rng() % 2999));
    if (st.storage.error_code() != 0) continue;
    EXPECT_LE(calls([&] { DELETE(st.COP); }), 40u);  // its text's blocks freed
    fill(st.COP, rng, 5000 + i);
    // Blocks taken from the free chain (each checked before it is used), or appended.
    EXPECT_LE(calls([&] { ADD(st.COP); }), 50u);
  }
  EXPECT_EQ(counting.sizes, sizes);
  EXPECT_EQ(check_file(st.COP), std::vector<std::string>{});
}

TEST_F(Calls, AnotherStationsChangeMakesTheLengthBeAskedAgain) {
  GET(st.COP, 1);
  DELETE(st.COP);
  Station other(dir.path());
  ASSERT_EQ(SHARE(other.COP), 0);
  other.COP.clear();
  other.COP.CLIENT.assign("OTHER");
  other.COP.MEMO.assign(std::string(1000, 'o'));  // four blocks at the end of the memo file
  ADD(other.COP);
  std::uint32_t others = POINTER(other.COP);
  st.COP.clear();
  st.COP.CLIENT.assign("MINE");
  st.COP.MEMO.assign(std::string(600, 'm'));
  ADD(st.COP);  // must append after the other station's blocks, not over them
  GET(st.COP, others);
  EXPECT_EQ(st.COP.MEMO.clipped(), std::string(1000, 'o'));
  EXPECT_EQ(check_file(st.COP), std::vector<std::string>{});
}

TEST_F(Calls, ChangesNeverAskTheDataFileLengthOnceItIsKnown) {
  std::mt19937 rng(12);
  GET(st.COP, 1);
  DELETE(st.COP);  // the lengths are now known
  int sizes = counting.data_sizes;
  for (int i = 0; i < 40; ++i) {
    GET(st.COP, static_cast<std::uint32_t>(2 + rng() % 2999));
    if (st.storage.error_code() != 0) continue;
    st.COP.ANNOUNCER.assign(kPeople[rng() % std::size(kPeople)]);
    st.COP.MEMO.assign("rewritten " + std::string(rng() % 900, 'r'));  // through the journal
    PUT(st.COP);
    GET(st.COP, static_cast<std::uint32_t>(2 + rng() % 2999));
    if (st.storage.error_code() == 0) DELETE(st.COP);
    fill(st.COP, rng, 7000 + i);
    ADD(st.COP);
    ASSERT_EQ(st.storage.error_code(), 0);
  }
  EXPECT_EQ(counting.data_sizes, sizes);
  EXPECT_EQ(check_file(st.COP), std::vector<std::string>{});
}

TEST_F(Calls, ADeleteFollowsAndFreesATextWrittenInOnePieceInFourCallsOfTheMemoFile) {
  // The text's blocks read together with the memo file's header, written back together with their new links,
  // and the header: four calls whatever the number of blocks. The nodes are all in the cache after a walk,
  // so that the rest is the protocol, the journal's look, the slot read and written, the header, and each
  // key's leaf and header (with a parent when the entry was a leaf's last).
  for (Key* k :
       {&st.COP.CLIENTKEY, &st.COP.NEEDKEY, &st.COP.PRODKEY, &st.COP.ANNOUNCEKEY, &st.COP.SALESPERKEY}) {
    SET(*k);
    for (NEXT(st.COP); st.storage.error_code() == 0; NEXT(st.COP)) {
    }
  }
  std::mt19937 rng(21);
  std::vector<std::uint32_t> blocks_seen;
  for (int i = 0; i < 60; ++i) {
    std::uint32_t r = static_cast<std::uint32_t>(1 + rng() % 3000);
    GET(st.COP, r);
    if (st.storage.error_code() != 0) continue;
    std::size_t blocks = (st.COP.MEMO.clipped().size() + kMemoTextSize - 1) / kMemoTextSize;
    int memo_before = counting.memo_calls;
    std::uint64_t c = calls([&] { DELETE(st.COP); });
    EXPECT_EQ(counting.memo_calls - memo_before, 4) << "record " << r << ", " << blocks << " blocks";
    EXPECT_LE(c, 3u + 1u + 2u + 2u + 4u + 5u * 2u + 4u) << "record " << r;
    blocks_seen.push_back(static_cast<std::uint32_t>(blocks));
  }
  EXPECT_NE(std::count(blocks_seen.begin(), blocks_seen.end(), 3u), 0);
  EXPECT_EQ(check_file(st.COP), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillard::storage
