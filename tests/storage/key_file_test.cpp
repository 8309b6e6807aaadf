// Key files: names, key form, node layouts after inserts and deletes, search order, rebuild shapes, damaged
// trees.

#include <algorithm>
#include <cstring>

#include "helpers.h"
#include "storage/bytes.h"
#include "storage/check.h"

namespace quillard::storage {
namespace {

using namespace testing;

// A node as the test expects it on disk.
std::vector<unsigned char> node_bytes(std::uint32_t next, std::uint32_t prev, std::uint32_t parent,
                                      const std::vector<std::pair<std::uint32_t, std::string>>& entries,
                                      std::size_t key_length) {
  std::vector<unsigned char> b(512, 0);
  b[0] = static_cast<unsigned char>(entries.size());
  put32(b.data() + 1, next);
  put32(b.data() + 5, prev);
  put32(b.data() + 9, parent);
  std::size_t at = 13;
  for (const auto& [number, value] : entries) {
    put32(b.data() + at, number);
    std::string padded = value;
    padded.resize(key_length, ' ');
    std::memcpy(b.data() + at + 4, padded.data(), key_length);
    at += key_length + 4;
  }
  return b;
}

std::vector<unsigned char> block(const std::vector<unsigned char>& file, std::uint32_t n) {
  return {file.begin() + n * 512, file.begin() + (n + 1) * 512};
}

struct KeyHead {
  std::uint32_t root, entries, nodes, last_leaf, last_record, first_record;
  std::uint16_t depth;
};

KeyHead head_of(const std::vector<unsigned char>& f) {
  return {le32(f, 0), le32(f, 4), le32(f, 8), le32(f, 12), le32(f, 16), le32(f, 20), le16(f, 33)};
}

class KeyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CREATE(st.ANN), 0);
    ASSERT_EQ(CLOSE(st.ANN), 0);
    ASSERT_EQ(SHARE(st.ANN), 0);
  }
  void add(const std::string& name) {
    st.ANN.NAME.assign(name);
    ADD(st.ANN);
    ASSERT_EQ(st.storage.error_code(), 0);
  }
  std::vector<unsigned char> key_file() { return read_bytes(dir.file("ANNOUNCE.K01")); }

  TempDir dir;
  Station st{dir.path()};
};

TEST(KeyNames, BaseThirtySixExtensions) {
  EXPECT_EQ(key_extension(1, false), "K01");
  EXPECT_EQ(key_extension(10, false), "K0A");
  EXPECT_EQ(key_extension(35, false), "K0Z");
  EXPECT_EQ(key_extension(36, false), "K10");
  EXPECT_EQ(key_extension(2, true), "I02");
}

TEST(KeyForm, LongsStringsCaseAndBlanks) {
  CopyRecord r;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&r);
  KeyLayout need = layout_of(kCopyFile, kCopyFile.keys[1]);
  KeyLayout client = layout_of(kCopyFile, kCopyFile.keys[0]);
  KeyLayout prod = layout_of(kCopyFile, kCopyFile.keys[2]);
  std::vector<unsigned char> v(50);

  // No needed-by date: 0x80 0 0 0, before every dated record; dates sort by day number, negatives first.
  need.form(bytes, v.data());
  EXPECT_EQ(std::vector<unsigned char>(v.begin(), v.begin() + 4),
            (std::vector<unsigned char>{0x80, 0, 0, 0}));
  EXPECT_TRUE(need.blank(bytes));
  r.NEEDEDBY.set(72687);
  need.form(bytes, v.data());
  EXPECT_EQ(std::vector<unsigned char>(v.begin(), v.begin() + 4),
            (std::vector<unsigned char>{0x80, 0x01, 0x1B, 0xEF}));
  r.NEEDEDBY.set(-1);
  need.form(bytes, v.data());
  EXPECT_EQ(std::vector<unsigned char>(v.begin(), v.begin() + 4),
            (std::vector<unsigned char>{0x7F, 0xFF, 0xFF, 0xFF}));

  // The client key keeps case; the product key upper-cases both components.
  r.CLIENT.assign("Acme Feed");
  r.PRODUCT.assign("oats");
  client.form(bytes, v.data());
  EXPECT_EQ(std::string(v.begin(), v.begin() + 9), "Acme Feed");
  prod.form(bytes, v.data());
  EXPECT_EQ(std::string(v.begin(), v.begin() + 4), "OATS");
  EXPECT_EQ(std::string(v.begin() + 20, v.begin() + 29), "ACME FEED");
  EXPECT_FALSE(prod.blank(bytes));
  r.CLIENT.clear();
  r.PRODUCT.clear();
  EXPECT_TRUE(prod.blank(bytes));
}

TEST(KeyLimits, EntriesPerNode) {
  const std::pair<int, int> expected[] = {{34, 13}, {4, 62}, {50, 9}, {20, 20}, {20, 20}};
  for (std::size_t k = 0; k < 5; ++k) {
    KeyLayout l = layout_of(kCopyFile, kCopyFile.keys[k]);
    EXPECT_EQ(l.length, expected[k].first);
    EXPECT_EQ(l.max_entries(), expected[k].second);
  }
}

TEST_F(KeyFileTest, NewKeyFileIsHeaderAndEmptyRoot) {
  std::vector<unsigned char> f = key_file();
  ASSERT_EQ(f.size(), 1024u);
  KeyHead h = head_of(f);
  EXPECT_EQ(h.root, 1u);
  EXPECT_EQ(h.entries, 0u);
  EXPECT_EQ(h.nodes, 1u);
  EXPECT_EQ(h.last_leaf, 1u);
  EXPECT_EQ(h.depth, 1);
  EXPECT_EQ(f[28], 0x30);
  EXPECT_EQ(f[29], 20);
  EXPECT_EQ(f[30], 1);
  EXPECT_EQ(le16(f, 31), 24);
  EXPECT_TRUE(std::all_of(f.begin() + 35, f.end(), [](unsigned char c) { return c == 0; }));
}

TEST_F(KeyFileTest, TwentyOneNamesInIncreasingOrder) {
  for (int i = 1; i <= 21; ++i)
    add(name_of(i));
  std::vector<unsigned char> f = key_file();
  ASSERT_EQ(f.size(), 4u * 512);
  KeyHead h = head_of(f);
  EXPECT_EQ(h.root, 3u);
  EXPECT_EQ(h.entries, 21u);
  EXPECT_EQ(h.nodes, 3u);
  EXPECT_EQ(h.last_leaf, 2u);
  EXPECT_EQ(h.first_record, 1u);
  EXPECT_EQ(h.last_record, 21u);
  EXPECT_EQ(h.depth, 2);
  std::vector<std::pair<std::uint32_t, std::string>> full;
  for (int i = 1; i <= 20; ++i)
    full.emplace_back(i, name_of(i));
  EXPECT_EQ(block(f, 1), node_bytes(2, 0, 3, full, 20));
  EXPECT_EQ(block(f, 2), node_bytes(0, 1, 3, {{21, name_of(21)}}, 20));
  EXPECT_EQ(block(f, 3), node_bytes(0, 0, 0, {{1, name_of(20)}, {2, name_of(21)}}, 20));
}

TEST_F(KeyFileTest, TwentyOneNamesInDecreasingOrderSplitToTheLeft) {
  for (int i = 21; i >= 1; --i)
    add(name_of(i));
  std::vector<unsigned char> f = key_file();
  KeyHead h = head_of(f);
  EXPECT_EQ(h.root, 3u);
  EXPECT_EQ(h.nodes, 3u);
  EXPECT_EQ(h.last_leaf, 1u);
  EXPECT_EQ(h.first_record, 21u);
  EXPECT_EQ(h.last_record, 1u);
  EXPECT_EQ(h.depth, 2);
  // Name i is record 22 - i.
  std::vector<std::pair<std::uint32_t, std::string>> left, right;
  for (int i = 1; i <= 11; ++i)
    left.emplace_back(22 - i, name_of(i));
  for (int i = 12; i <= 21; ++i)
    right.emplace_back(22 - i, name_of(i));
  EXPECT_EQ(block(f, 2), node_bytes(1, 0, 3, left, 20));
  EXPECT_EQ(block(f, 1), node_bytes(0, 2, 3, right, 20));
  EXPECT_EQ(block(f, 3), node_bytes(0, 0, 0, {{2, name_of(11)}, {1, name_of(21)}}, 20));
}

TEST_F(KeyFileTest, InsertIntoFullLeafMovesFirstEntryToRoomyPreviousNode) {
  for (int i = 1; i <= 21; ++i)
    add(name_of(2 * i));  // leaf 1: 2..40 (full), leaf 2: 42
  add(name_of(3));        // leaf 1 full, no previous: split
  // A fresh tree: the previous node has room after the split, so the next insert into the old node moves its
  // first entry left.
  std::vector<unsigned char> f = key_file();
  EXPECT_EQ(head_of(f).nodes, 4u);
  EXPECT_EQ(check_file(st.ANN), std::vector<std::string>{});
  // Leaf 4 (new, left) holds the 10 lowest old entries and the new one; leaf 1 the other 10.
  EXPECT_EQ(f[4 * 512], 11);
  EXPECT_EQ(f[1 * 512], 10);
  // Fill leaf 1 back up to 20, then insert inside it: its first entry moves to the end of leaf 4.
  for (int i = 0; i < 10; ++i)
    add(name_of(21 + 2 * i) + "X");
  f = key_file();
  ASSERT_EQ(f[1 * 512], 20);
  add(name_of(30) + "Y");
  f = key_file();
  EXPECT_EQ(head_of(f).nodes, 4u);  // no split
  EXPECT_EQ(f[4 * 512], 12);
  EXPECT_EQ(f[1 * 512], 20);
  EXPECT_EQ(check_file(st.ANN), std::vector<std::string>{});
}

TEST_F(KeyFileTest, DeletingEveryEntryLeavesEmptyRootAndTheNodeCount) {
  for (int i = 1; i <= 45; ++i)
    add(name_of((i * 7) % 45 + 1));
  std::uint32_t nodes = head_of(key_file()).nodes;
  EXPECT_GT(nodes, 3u);
  for (int i = 1; i <= 45; ++i) {
    GET(st.ANN, static_cast<std::uint32_t>((i * 11) % 45 + 1));
    ASSERT_EQ(st.storage.error_code(), 0);
    DELETE(st.ANN);
    ASSERT_EQ(st.storage.error_code(), 0);
    ASSERT_EQ(check_file(st.ANN), std::vector<std::string>{});
  }
  std::vector<unsigned char> f = key_file();
  KeyHead h = head_of(f);
  EXPECT_EQ(h.entries, 0u);
  EXPECT_EQ(h.nodes, nodes);
  EXPECT_EQ(h.first_record, 0u);
  EXPECT_EQ(h.last_record, 0u);
  EXPECT_EQ(h.depth, 1);
  EXPECT_EQ(h.last_leaf, h.root);
  EXPECT_EQ(block(f, h.root), std::vector<unsigned char>(512, 0));
}

TEST_F(KeyFileTest, DeleteCarriesHighestValuesUpAndCollapsesTheRoot) {
  for (int i = 1; i <= 21; ++i)
    add(name_of(i));
  // Deleting NAME20 (the last of leaf 1) carries NAME19 into the root.
  GET(st.ANN, 20);
  DELETE(st.ANN);
  std::vector<unsigned char> f = key_file();
  EXPECT_EQ(block(f, 3), node_bytes(0, 0, 0, {{1, name_of(19)}, {2, name_of(21)}}, 20));
  // Deleting NAME21 empties leaf 2: it is abandoned and zeroed, and leaf 1 becomes the root.
  GET(st.ANN, 21);
  DELETE(st.ANN);
  f = key_file();
  KeyHead h = head_of(f);
  EXPECT_EQ(h.root, 1u);
  EXPECT_EQ(h.depth, 1);
  EXPECT_EQ(h.nodes, 3u);
  EXPECT_EQ(h.last_leaf, 1u);
  EXPECT_EQ(h.last_record, 19u);
  EXPECT_EQ(block(f, 2), std::vector<unsigned char>(512, 0));
  std::vector<std::pair<std::uint32_t, std::string>> rest;
  for (int i = 1; i <= 19; ++i)
    rest.emplace_back(i, name_of(i));
  EXPECT_EQ(block(f, 1), node_bytes(0, 0, 0, rest, 20));
}

TEST_F(KeyFileTest, EqualNamesWalkInRecordOrderAndSearchFindsTheLowest) {
  add("ZED");
  add("alice");
  add("ALICE");
  add("bob");
  st.ANN.NAME.assign("Alice");
  GET(st.ANN, st.ANN.NAMEKEY);
  ASSERT_EQ(st.storage.error_code(), 0);
  EXPECT_EQ(POINTER(st.ANN), 2u);
  SET(st.ANN.NAMEKEY);
  std::vector<std::uint32_t> order;
  for (NEXT(st.ANN); st.storage.error_code() == 0; NEXT(st.ANN))
    order.push_back(POINTER(st.ANN));
  EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 3, 4, 1}));
}

TEST_F(KeyFileTest, BlankNamesAreLeftOutOfTheKey) {
  add("");
  add("ANN");
  EXPECT_EQ(head_of(key_file()).entries, 1u);
  EXPECT_EQ(RECORDS(st.ANN), 2u);
  SET(st.ANN.NAMEKEY);
  NEXT(st.ANN);
  EXPECT_EQ(POINTER(st.ANN), 2u);
  EXPECT_TRUE(AT_EOF(st.ANN));
}

TEST_F(KeyFileTest, RebuildOfFortyFiveNames) {
  for (int i = 45; i >= 1; --i)
    add(name_of(i));
  ASSERT_EQ(CLOSE(st.ANN), 0);
  ASSERT_EQ(BUILD(st.ANN), 0);
  ASSERT_EQ(CLOSE(st.ANN), 0);
  std::vector<unsigned char> f = key_file();
  ASSERT_EQ(f.size(), 5u * 512);
  KeyHead h = head_of(f);
  EXPECT_EQ(h.root, 1u);
  EXPECT_EQ(h.nodes, 4u);
  EXPECT_EQ(h.depth, 2);
  EXPECT_EQ(h.last_leaf, 4u);
  EXPECT_EQ(h.entries, 45u);
  EXPECT_EQ(h.first_record, 45u);
  EXPECT_EQ(h.last_record, 1u);
  std::vector<std::pair<std::uint32_t, std::string>> leaves[3];
  for (int i = 1; i <= 45; ++i)
    leaves[(i - 1) / 20].emplace_back(46 - i, name_of(i));
  EXPECT_EQ(block(f, 2), node_bytes(3, 0, 1, leaves[0], 20));
  EXPECT_EQ(block(f, 3), node_bytes(4, 2, 1, leaves[1], 20));
  EXPECT_EQ(block(f, 4), node_bytes(0, 3, 1, leaves[2], 20));
  EXPECT_EQ(block(f, 1), node_bytes(0, 0, 0, {{2, name_of(20)}, {3, name_of(40)}, {4, name_of(45)}}, 20));
  ASSERT_EQ(SHARE(st.ANN), 0);
  EXPECT_EQ(check_file(st.ANN), std::vector<std::string>{});
}

TEST_F(KeyFileTest, RebuildWithoutRecordsEqualsANewKeyFile) {
  std::vector<unsigned char> fresh = key_file();
  add("GONE");
  GET(st.ANN, 1);
  DELETE(st.ANN);
  ASSERT_EQ(CLOSE(st.ANN), 0);
  ASSERT_EQ(BUILD(st.ANN), 0);
  ASSERT_EQ(CLOSE(st.ANN), 0);
  EXPECT_EQ(key_file(), fresh);
}

TEST(KeyRebuild, ProductKeyOfEightyTwoCopies) {
  TempDir dir;
  Station st(dir.path());
  ASSERT_EQ(CREATE(st.COP), 0);
  ASSERT_EQ(CLOSE(st.COP), 0);
  ASSERT_EQ(SHARE(st.COP), 0);
  for (int i = 0; i < 90; ++i) {
    st.COP.clear();
    if (i % 11 != 5) {  // 8 copies with neither product nor client
      st.COP.PRODUCT.assign(i % 3 ? "Feed" : "");
      st.COP.CLIENT.assign("CLIENT " + std::to_string((i * 37) % 90));
    }
    st.COP.ANNOUNCER.assign(i % 2 ? "" : "JO");
    ADD(st.COP);
    ASSERT_EQ(st.storage.error_code(), 0);
  }
  ASSERT_EQ(CLOSE(st.COP), 0);
  ASSERT_EQ(BUILD(st.COP), 0);
  ASSERT_EQ(CLOSE(st.COP), 0);
  std::vector<unsigned char> f = read_bytes(dir.file("COPY.K03"));
  KeyHead h = head_of(f);
  EXPECT_EQ(h.entries, 82u);
  EXPECT_EQ(h.nodes, 13u);
  EXPECT_EQ(h.depth, 3);
  EXPECT_EQ(h.root, 1u);
  EXPECT_EQ(h.last_leaf, 13u);
  // Root 1 over nodes 2 and 3 (9 and 1 entries), over leaves 4-13 (9 each, the last 1).
  EXPECT_EQ(f[512 * 1], 2);
  EXPECT_EQ(f[512 * 2], 9);
  EXPECT_EQ(f[512 * 3], 1);
  for (int n = 4; n <= 12; ++n)
    EXPECT_EQ(f[512 * n], 9) << n;
  EXPECT_EQ(f[512 * 13], 1);
  ASSERT_EQ(SHARE(st.COP), 0);
  EXPECT_EQ(check_file(st.COP), std::vector<std::string>{});
}

TEST_F(KeyFileTest, SearchByRecordNumberAmongManyDuplicatesFindsTheEntryAWalkFinds) {
  for (int i = 0; i < 700; ++i)
    add(i % 7 == 0 ? "ZULU" : (i % 2 ? "ALPHA" : "BRAVO"));
  for (std::uint32_t r = 5; r <= 700; r += 9) {
    GET(st.ANN, r);
    DELETE(st.ANN);
  }
  add("ALPHA");  // into a reused slot, among higher record numbers
  KeyFile& key = st.ANN.state.keys[0];
  for (const char* name : {"ALPHA", "BRAVO", "ZULU", "CHARLIE", "AAA", "ZZZZ"}) {
    std::vector<unsigned char> v(20, ' ');
    std::copy(name, name + std::strlen(name), v.begin());
    for (std::uint32_t r = 0; r <= 702; r += 3) {
      // The walk: the first entry not below (value, record).
      KeyPlace p;
      std::optional<KeyPlace> walked;
      for (bool ok = key.first(p); ok; ok = key.next(p)) {
        std::vector<unsigned char> value = key.value_at(p);
        if (value > v || (value == v && key.record_at(p) >= r)) {
          walked = p;
          break;
        }
      }
      Search s = key.search(v.data(), r);
      if (!walked) {
        EXPECT_EQ(s.result, SearchResult::kPastEnd) << name << " " << r;
      } else {
        EXPECT_NE(s.result, SearchResult::kPastEnd) << name << " " << r;
        EXPECT_EQ(s.place, *walked) << name << " " << r;
      }
    }
  }
}

TEST_F(KeyFileTest, SearchByValueAlonePlacesOnTheFirstEntryNotBelowIt) {
  // Values spread over many leaves, runs of equal ones across leaf and parent boundaries.
  for (int i = 0; i < 900; ++i)
    add(std::string(1, static_cast<char>('B' + (i * 7) % 23)) +
        std::string(static_cast<std::size_t>(i % 3), 'M'));
  KeyFile& key = st.ANN.state.keys[0];
  for (char first = 'A'; first <= 'Z'; ++first) {
    for (const std::string& rest : {std::string(), std::string("M"), std::string("MM"), std::string("N")}) {
      std::string name = std::string(1, first) + rest;
      std::vector<unsigned char> v(20, ' ');
      std::copy(name.begin(), name.end(), v.begin());
      KeyPlace p;
      std::optional<KeyPlace> walked;
      for (bool ok = key.first(p); ok; ok = key.next(p)) {
        if (key.value_at(p) >= v) {
          walked = p;
          break;
        }
      }
      Search s = key.search(v.data());
      if (!walked) {
        EXPECT_EQ(s.result, SearchResult::kPastEnd) << name;
        continue;
      }
      EXPECT_EQ(s.place, *walked) << name;
      EXPECT_EQ(s.result, key.value_at(*walked) == v ? SearchResult::kFound : SearchResult::kPositioned)
          << name;
      EXPECT_EQ(s.record, key.record_at(*walked)) << name;
    }
  }
}

// ---- damaged key files ----

TEST_F(KeyFileTest, NodeNumberOutOfRangeStops) {
  for (int i = 1; i <= 21; ++i)
    add(name_of(i));
  std::vector<unsigned char> f = key_file();
  put32(f.data() + 3 * 512 + 13, 9);  // the root's first child: node 9 of 3
  write_bytes(dir.file("ANNOUNCE.K01"), f);
  CLOSE(st.ANN);
  ASSERT_EQ(SHARE(st.ANN), 0);
  st.ANN.NAME.assign(name_of(3));
  auto h = halts([&] { GET(st.ANN, st.ANN.NAMEKEY); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kInvalidKeyFile);
  EXPECT_EQ(h->place, dir.file("ANNOUNCE.K01"));
}

TEST_F(KeyFileTest, LeafChainThatLoopsStopsInsteadOfHanging) {
  for (int i = 1; i <= 21; ++i)
    add(name_of(i));
  std::vector<unsigned char> f = key_file();
  put32(f.data() + 2 * 512 + 1, 1);                     // leaf 2's next is leaf 1
  put32(f.data() + 3 * 512 + 13 + 24 + 4, 0x5A5A5A5A);  // root's last value above every name
  write_bytes(dir.file("ANNOUNCE.K01"), f);
  CLOSE(st.ANN);
  ASSERT_EQ(SHARE(st.ANN), 0);
  st.ANN.NAME.assign("ZZZ");  // searched past the end of every leaf
  auto h = halts([&] { GET(st.ANN, st.ANN.NAMEKEY); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kInvalidKeyFile);
  std::vector<std::string> problems;
  ASSERT_FALSE(halts([&] { problems = check_file(st.ANN); }));
  EXPECT_FALSE(problems.empty());
}

// Leaves whose links go round, in a key whose last and first record numbers name no entry (so that neither
// end of the key is seen): a walk with NEXT, or with PREVIOUS, to the end stops with the damaged-key halt
// instead of going round for ever (a report reads until the end), also where the header's count of nodes is
// damaged too and far above what the file holds. Walking back and forth over a leaf boundary of a whole key
// is no loop.
TEST_F(KeyFileTest, AWalkAlongLeavesThatGoRoundStopsInsteadOfHanging) {
  for (int i = 1; i <= 21; ++i)
    add(name_of(i));
  std::vector<unsigned char> whole = key_file();
  for (bool nodes_damaged : {false, true})
    for (int step : {1, -1}) {
      std::vector<unsigned char> f = whole;
      put32(f.data() + 2 * 512 + 1, 1);  // leaf 2's next is leaf 1
      put32(f.data() + 1 * 512 + 5, 2);  // leaf 1's previous is leaf 2
      put32(f.data() + 16, 0);           // the last record and the first: none
      put32(f.data() + 20, 0);
      if (nodes_damaged) put32(f.data() + 8, 0x7FFFFFFF);  // the header's count of nodes
      write_bytes(dir.file("ANNOUNCE.K01"), f);
      CLOSE(st.ANN);
      ASSERT_EQ(SHARE(st.ANN), 0);
      int steps = 0;
      auto h = halts([&] {
        SET(st.ANN.NAMEKEY);
        for (; steps < 1000 && st.storage.error_code() == 0; ++steps)
          step > 0 ? NEXT(st.ANN) : PREVIOUS(st.ANN);
      });
      ASSERT_TRUE(h) << "step " << step << (nodes_damaged ? ", node count damaged" : "")
                     << ": still walking after " << steps << " records";
      EXPECT_EQ(h->code, platform::kInvalidKeyFile);
      // With the node count damaged the bound is the file's length, looked at after the first few leaves.
      EXPECT_LT(steps, nodes_damaged ? 1000 : 100);
    }
  write_bytes(dir.file("ANNOUNCE.K01"), whole);
  CLOSE(st.ANN);
  ASSERT_EQ(SHARE(st.ANN), 0);
  st.ANN.NAME.assign(name_of(20));
  SET(st.ANN.NAMEKEY, st.ANN.NAMEKEY);
  ASSERT_FALSE(halts([&] {
    for (int i = 0; i < 50; ++i) {
      NEXT(st.ANN);
      NEXT(st.ANN);
      PREVIOUS(st.ANN);
      PREVIOUS(st.ANN);
    }
  }));
  EXPECT_EQ(st.storage.error_code(), 0);
}

TEST_F(KeyFileTest, DeletingARecordWhoseEntryIsMissingStops) {
  add("ONE");
  add("TWO");
  std::vector<unsigned char> f = key_file();
  // Remove the entry of record 2 by hand.
  f[512] = 1;
  std::fill(f.begin() + 512 + 13 + 24, f.begin() + 512 + 13 + 48, 0);
  put32(f.data() + 4, 1);
  write_bytes(dir.file("ANNOUNCE.K01"), f);
  CLOSE(st.ANN);
  ASSERT_EQ(SHARE(st.ANN), 0);
  GET(st.ANN, 2);
  auto h = halts([&] { DELETE(st.ANN); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kKeyFileMustBeRebuilt);
  EXPECT_EQ(h->place, dir.file("ANNOUNCE.K01"));
}

TEST_F(KeyFileTest, NodeCountBeyondWhatANodeHoldsStops) {
  add("ONE");
  std::vector<unsigned char> f = key_file();
  f[512] = 200;
  write_bytes(dir.file("ANNOUNCE.K01"), f);
  CLOSE(st.ANN);
  auto h = halts([&] { SHARE(st.ANN); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kInvalidKeyFile);
}

}  // namespace
}  // namespace quillard::storage
