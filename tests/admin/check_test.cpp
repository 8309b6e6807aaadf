/*
 * Damages a folder of data files in one way at a time, then requires the check command to name the
 * damage and its repair to mend it or leave it alone. The fixture fills a new folder through the
 * ordinary file operations, and the counts and record numbers in the expected lines follow from
 * that fill. Most damage is written straight into the file bytes at fixed offsets. Other tests
 * keep a second station open during a repair, let system calls fail in turn, or go on working in
 * the repaired folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>

#include "admin/check.h"
#include "admin/helpers.h"
#include "storage/bytes.h"
#include "storage/check.h"

namespace quillard::admin {
namespace {

using storage::get16;
using storage::get32;
using storage::put32;
using storage::testing::read_bytes;
using storage::testing::Station;
using storage::testing::write_bytes;
using testing::AdminFolder;
using testing::lines_of;
using testing::Outcome;

// The six files as the program leaves them after some work: adds, changes and deletes, memos of every length,
// trees of several levels, free chains of slots and memo blocks.
void populate(const std::string& dir) {
  // The numbers expected further down come from this fill: record r is written by the add with i =
  // r - 1, so record 5 holds 4 * 97 = 388 characters of 'e'. A step changed here changes the
  // expected lines too.
  Station st(dir);
  for (storage::File* f : st.files.all) {
    ASSERT_EQ(storage::CREATE(*f), 0);
    ASSERT_EQ(storage::CLOSE(*f), 0);
    ASSERT_EQ(storage::SHARE(*f), 0);
  }
  for (int i = 0; i < 60; ++i) {
    st.COP.clear();
    // The remainders make records share values and leave some blank: CLIENT is blank for i = 0, 7,
    // 14 and so on, and otherwise one of 13 names.
    st.COP.CLIENT.assign(i % 7 == 0 ? "" : "CLIENT " + std::to_string(i % 13));
    st.COP.PRODUCT.assign(i % 5 == 0 ? "" : "PRODUCT " + std::to_string(i % 4));
    st.COP.ANNOUNCER.assign(i % 3 == 0 ? "" : "Announcer " + std::to_string(i % 6));
    st.COP.SALESPERSON.assign("Sales " + std::to_string(i % 9));
    // Every fourth record gets 0. The others jump about between 69600 and 69899 instead of rising
    // with the record number: i = 9 gives 333 % 300 = 33, so 69633.
    st.COP.NEEDEDBY.set(i % 4 == 0 ? 0 : 69600 + (i * 37) % 300);
    st.COP.LENGTH.set(30);
    // 1201 is prime, so the 60 lengths all differ and only i = 0 gives an empty memo. With 252
    // characters to a block, the texts take from none to five blocks.
    st.COP.MEMO.assign(
        std::string(static_cast<std::size_t>((i * 97) % 1201), static_cast<char>('a' + i % 26)));
    storage::ADD(st.COP);
    ASSERT_EQ(st.storage.error_code(), 0);
  }
  // Deletes records 3, 8, 13 and so on up to 58. That makes the 12 deleted slots named in the
  // expected lines and leaves 48 live records, with 1, 2, 5, 59 and 60 among them.
  for (std::uint32_t r = 3; r <= 60; r += 5) {
    storage::GET(st.COP, r);
    storage::DELETE(st.COP);
  }
  for (std::uint32_t r = 2; r <= 60; r += 9) {
    storage::GET(st.COP, r);
    // Record 38 is in both series and was deleted above, so its read fails and it is passed over.
    // Records 2, 11, 20, 29, 47 and 56 are changed; record 2 ends with 40 characters, which fit
    // one block.
    if (st.storage.error_code() != 0) continue;
    st.COP.MEMO.assign(std::string(r * 20 % 1200, 'z'));
    st.COP.CLIENT.assign("CHANGED");
    storage::PUT(st.COP);
  }
  // The names go in from number 44 down to 0. There must be enough of them for a key tree of more
  // than one leaf, because a case below breaks the link between leaves.
  for (int i = 0; i < 45; ++i) {
    st.ANN.NAME.assign(storage::testing::name_of(44 - i));
    storage::ADD(st.ANN);
  }
  // No announcer is added after this delete, so slot 10 stays in the file as a deleted one: 45
  // slots, 44 of them live.
  storage::GET(st.ANN, 10);
  storage::DELETE(st.ANN);
  // Three records in each of these files: the cases below count on it, both for file sizes (137 +
  // 3 * 25 = 212 bytes) and for key files of a single node.
  for (const char* name : {"Pat", "Chris", "Lee"}) {
    st.WRI.WRITER.assign(name);
    storage::ADD(st.WRI);
    st.PER.SALESPERSON.assign(name);
    storage::ADD(st.PER);
    st.PRO.PRODUCT.assign(name);
    storage::ADD(st.PRO);
  }
  st.STA.STATIONNAME1.assign("Bluegrass Broadcasting");
  st.STA.PHONE.assign("(606) 555-1212");
  storage::ADD(st.STA);
  for (storage::File* f : st.files.all)
    ASSERT_EQ(storage::CLOSE(*f), 0);
}

bool has_line(const std::string& out, const std::string& wanted) {
  std::vector<std::string> lines = lines_of(out);
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}
bool has_line_starting(const std::string& out, const std::string& start) {
  for (const std::string& line : lines_of(out)) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    if (line.rfind(start, 0) == 0) return true;
  }
  return false;
}

// GoogleTest makes a new fixture object for each test, so each starts from a folder filled anew
// and no damage carries over. The members are public because the damage functions of the table are
// not members and reach the files through them.
class AdminCheck : public ::testing::Test {
 public:
  void SetUp() override { populate(folder.dir.path()); }
  std::vector<unsigned char> bytes(const std::string& name) { return read_bytes(folder.path(name)); }
  void put(const std::string& name, const std::vector<unsigned char>& b) {
    write_bytes(folder.path(name), b);
  }

  AdminFolder folder;
};

// The guard against false alarms. The repair has to print the same single line as the check: a
// line about something mended would mean that it had changed a folder with nothing wrong in it.
TEST_F(AdminCheck, FilesTheProgramWrotePass) {
  Outcome check = folder.run({"check"});
  EXPECT_EQ(check.code, kExitDone) << check.out;
  EXPECT_EQ(check.out, "quillard check: no problems in 6 data files\n");
  EXPECT_EQ(check.err, "");
  Outcome repair = folder.run({"check", "--repair"});
  EXPECT_EQ(repair.code, kExitDone);
  EXPECT_EQ(repair.out, "quillard check: no problems in 6 data files\n") << "nothing to rebuild";
}

TEST_F(AdminCheck, RunsWhileStationsWork) {
  Station other(folder.dir.path());
  for (storage::File* f : other.files.all)
    ASSERT_EQ(storage::SHARE(*f), 0);
  // HOLD comes before the GET it applies to. The check has to get through while this record is
  // held.
  storage::HOLD(other.COP);
  storage::GET(other.COP, 1);  // a record held at that station
  ASSERT_EQ(other.storage.error_code(), 0);
  Outcome check = folder.run({"check"});
  EXPECT_EQ(check.code, kExitDone) << check.out;
  other.ANN.NAME.assign("Added after the check");
  // An add after the check shows that the check left nothing behind that keeps a working station
  // out. The last check then sees the file with the new record in it.
  storage::ADD(other.ANN);
  EXPECT_EQ(other.storage.error_code(), 0);
  EXPECT_EQ(folder.run({"check"}).code, kExitDone);
}

// One row of the table below. `what` also becomes part of the test's name, so it has to be unique
// and made of letters and digits only.
struct Damage {
  std::string what;
  std::function<void(AdminCheck&)> make;
  std::string line;  // the problem line expected, or its start when it ends with "..."
  bool mended_by_repair;
};

// The leaf level of a key file: the first leaf, from the root down through first entries.
std::uint32_t first_leaf(const std::vector<unsigned char>& key) {
  // A key file's header starts with the number of the root node and has the number of levels at
  // byte 33. Node n starts at byte n * 512, as the header fills the first block, and the first
  // entry of an inner node, at byte 13, begins with the number of its child. With one level the
  // loop does not run and the root is the leaf.
  std::uint32_t node = get32(key.data());
  for (std::uint16_t level = 1; level < get16(key.data() + 33); ++level)
    node = get32(key.data() + node * 512 + 13);
  return node;
}

class AdminCheckDamage : public AdminCheck, public ::testing::WithParamInterface<Damage> {};

TEST_P(AdminCheckDamage, IsNamedAndRepairedWhereTheRecordsShowWhatIsRight) {
  const Damage& d = GetParam();
  // The order matters: the first check must name the damage while it is still there, and the check
  // after the repair shows what is left on disk, whatever the repair said of itself.
  d.make(*this);
  Outcome check = folder.run({"check"});
  EXPECT_EQ(check.code, kExitNotDone);
  // A line such as "COPY.MEM: record 2 uses block ..." is compared up to "block " only, because
  // the block number depends on how the fill handed out the blocks. Lines without the dots must
  // match whole.
  bool prefix = d.line.size() > 3 && d.line.compare(d.line.size() - 3, 3, "...") == 0;
  EXPECT_TRUE(prefix ? has_line_starting(check.out, d.line.substr(0, d.line.size() - 3))
                     : has_line(check.out, d.line))
      << d.line << "\n"
      << check.out;
  // The summary has to come last even when problems were found.
  EXPECT_TRUE(has_line_starting(lines_of(check.out).back(), "quillard check: ")) << check.out;

  Outcome repair = folder.run({"check", "--repair"});
  Outcome after = folder.run({"check"});
  if (d.mended_by_repair) {
    EXPECT_EQ(repair.code, kExitDone) << repair.out;
    EXPECT_EQ(lines_of(repair.out).back(), "quillard check: no problems in 6 data files") << repair.out;
    EXPECT_EQ(after.code, kExitDone) << after.out;
  } else {
    EXPECT_EQ(repair.code, kExitNotDone) << repair.out;
    EXPECT_EQ(after.out, check.out) << "a repair leaves damage it cannot mend as it was";
  }
}

// Numbers in the files have their low byte first. In a data file the slot count is at byte 5, the
// deleted count at 9, the record length at 19, the highest live record at 25, the head of the
// deleted chain at 33 and the field descriptors, 27 bytes each, from 85. The slots start at 137,
// 266 or 735, depending on the file. A damage may bring further problem lines; the test looks for
// the one given here.
const Damage kDamages[] = {
    {"RecordName",
     [](AdminCheck& t) {
       auto b = t.bytes("ANNOUNCE.DAT");
       b[37] = 'X';
       t.put("ANNOUNCE.DAT", b);
     },
     "ANNOUNCE.DAT: record name \"XECORD      \", declared \"RECORD      \"", false},
    {"Signature",
     [](AdminCheck& t) {
       // Flipping the lowest bit turns the signature 0x3343 into 0x3342.
       auto b = t.bytes("COPY.DAT");
       b[0] ^= 1;
       t.put("COPY.DAT", b);
     },
     "COPY.DAT: signature 0x3342, not a data file", false},
    {"RecordLength",
     [](AdminCheck& t) {
       auto b = t.bytes("WRITER.DAT");
       b[19] = 26;
       t.put("WRITER.DAT", b);
     },
     "WRITER.DAT: record length 26, declared 25", false},
    {"DeletedCount",
     [](AdminCheck& t) {
       auto b = t.bytes("COPY.DAT");
       b[9] += 1;
       t.put("COPY.DAT", b);
     },
     "COPY.DAT: header counts 13 deleted slots, found 12", true},
    {"FieldWidth",
     [](AdminCheck& t) {
       auto b = t.bytes("STATION.DAT");
       // Skips the descriptors of five fields; the width is at byte 19 of the sixth.
       b[85 + 27 * 5 + 19] = 15;
       t.put("STATION.DAT", b);
     },
     "STATION.DAT: field 6 (STA:PHONE): width 15, declared 14", false},
    {"KeyDescriptor",
     [](AdminCheck& t) {
       auto b = t.bytes("COPY.DAT");
       // Skips 19 field descriptors and the 19 + 12 bytes of the first key's descriptor; the
       // attributes are at byte 17 of the second. Going from 0x70 to 0x30 clears the bit 0x40.
       b[85 + 27 * 19 + 19 + 12 + 17] = 0x30;  // COP:NEEDKEY without "indexes blanks"
       t.put("COPY.DAT", b);
     },
     "COPY.DAT: key 2 (COP:NEEDKEY): attributes 0x0030, declared 0x0070", false},
    {"PictureTable",
     [](AdminCheck& t) {
       auto b = t.bytes("STATION.DAT");
       // Counted back from 266, where the slots begin, because the picture lies just before them.
       b[266 - 17] = 'q';
       t.put("STATION.DAT", b);
     },
     "STATION.DAT: picture 1: \"q(<<<) ###-####p\", declared \"p(<<<) ###-####p\"", false},
    {"LockedByAnotherProgram",
     [](AdminCheck& t) {
       auto b = t.bytes("PRODUCT.DAT");
       b[71] = 1;
       t.put("PRODUCT.DAT", b);
     },
     "PRODUCT.DAT: is locked by another program", true},
    {"StatusByte",
     [](AdminCheck& t) {
       auto b = t.bytes("ANNOUNCE.DAT");
       // Byte 137 is the status byte of slot 1. It was 1, and the added bit makes it 3.
       b[137] |= 0x02;
       t.put("ANNOUNCE.DAT", b);
     },
     "ANNOUNCE.DAT: slot 1 has status byte 3", false},
    {"FreeChain",
     [](AdminCheck& t) {
       auto b = t.bytes("COPY.DAT");
       // Slot 1 holds a live record, so a chain of deleted slots that starts there would hand it
       // out to the next add.
       put32(b.data() + 33, 1);
       t.put("COPY.DAT", b);
     },
     "COPY.DAT: free chain names live slot 1", true},
    {"RecordAreaCut",
     [](AdminCheck& t) {
       auto b = t.bytes("SALESPER.DAT");
       // Takes 10 of the 25 bytes of the last slot: 212 - 10 = 202.
       b.resize(b.size() - 10);
       t.put("SALESPER.DAT", b);
     },
     "SALESPER.DAT: record area truncated: 202 bytes, 212 needed", true},
    {"MemoChainLoops",
     [](AdminCheck& t) {
       // Record 2's memo: its first block names itself as the next.
       auto data = t.bytes("COPY.DAT");
       // A slot starts with its status byte, followed by the four bytes of the memo link, so this
       // is the link of slot 2. Block n of the memo file starts at 6 + (n - 1) * 256 and begins
       // with the number of the next block.
       std::uint32_t link = get32(data.data() + 735 + 206 + 1);
       auto memo = t.bytes("COPY.MEM");
       put32(memo.data() + 6 + (link - 1) * 256, link);
       t.put("COPY.MEM", memo);
     },
     "COPY.MEM: record 2 uses block ...", true},
    {"MemoFreeChainOverlaps",
     [](AdminCheck& t) {
       auto data = t.bytes("COPY.DAT");
       std::uint32_t link = get32(data.data() + 735 + 206 + 1);
       auto memo = t.bytes("COPY.MEM");
       // The memo file keeps the head of its free chain at byte 2. The block named here now
       // belongs to a record and to the free chain at once.
       put32(memo.data() + 2, link);
       t.put("COPY.MEM", memo);
     },
     "COPY.MEM: free chain uses block ...", true},
    {"LiveBounds",
     [](AdminCheck& t) {
       auto b = t.bytes("COPY.DAT");
       put32(b.data() + 25, 59);  // record 59 is live, 60 too
       // Record 1 is live, so this bound is wrong as well; the case looks only for the line about
       // the highest record.
       put32(b.data() + 29, 2);
       t.put("COPY.DAT", b);
     },
     "COPY.DAT: highest live record 59, expected 60", true},
    {"BytesAfterTheLastSlot",
     [](AdminCheck& t) {
       auto b = t.bytes("WRITER.DAT");
       // Seven bytes are too few for a slot of 25, so they cannot be a record and are cut off. The
       // next case leaves exactly one slot beyond the count, which is counted in instead.
       b.insert(b.end(), 7, 'x');
       t.put("WRITER.DAT", b);
     },
     "WRITER.DAT: 7 bytes after the last slot the header counts (the repair cuts them off)", true},
    {"SlotBeyondTheCount",
     [](AdminCheck& t) {
       // An add that wrote its slot and was stopped before the header.
       auto b = t.bytes("WRITER.DAT");
       put32(b.data() + 5, get32(b.data() + 5) - 1);
       t.put("WRITER.DAT", b);
     },
     "WRITER.DAT: 25 bytes after the last slot the header counts (a slot an interrupted add wrote; the "
     "repair "
     "counts it in)",
     true},
    {"ChangeDateIsNoDayNumber",
     [](AdminCheck& t) {
       auto b = t.bytes("STATION.DAT");
       put32(b.data() + 79, 0);
       t.put("STATION.DAT", b);
     },
     "STATION.DAT: change date 0 is no day number", false},
    {"ZeroByteInAText",
     [](AdminCheck& t) {
       auto b = t.bytes("STATION.DAT");
       // Slot 1 starts at 266 and its record after 5 bytes of status and link. Byte 40 of the
       // record lies in the address.
       b[266 + 5 + 40] = 0;
       t.put("STATION.DAT", b);
     },
     "STATION.DAT: record 1: STA:ADDRESS holds a zero byte", false},
    {"CopAllNotBlank",
     [](AdminCheck& t) {
       auto b = t.bytes("COPY.DAT");
       b[735 + 5] = 'X';
       t.put("COPY.DAT", b);
     },
     "COPY.DAT: record 1: COP:ALL is not blank", false},
    {"ReservedBytesSet",
     [](AdminCheck& t) {
       auto b = t.bytes("SALESPER.DAT");
       // Byte 72 counts as part of the lock for the check: the expected line is the same as for
       // byte 71 above.
       b[72] = 1;
       t.put("SALESPER.DAT", b);
     },
     "SALESPER.DAT: is locked by another program", true},
    {"ZeroByteInAnInnerMemoBlock",
     [](AdminCheck& t) {
       // Record 5's text takes two blocks; the first gets a zero byte.
       auto data = t.bytes("COPY.DAT");
       std::uint32_t link = get32(data.data() + 735 + 4 * 206 + 1);
       auto memo = t.bytes("COPY.MEM");
       // Skips the block's 4-byte link and goes 100 characters into its 252 characters of text,
       // well before the point where the text goes on in the second block.
       memo[6 + (link - 1) * 256 + 4 + 100] = 0;
       t.put("COPY.MEM", memo);
     },
     "COPY.MEM: record 5: block ...", false},
    {"MemoChainBeyondTheFile",
     [](AdminCheck& t) {
       auto data = t.bytes("COPY.DAT");
       std::uint32_t link = get32(data.data() + 735 + 4 * 206 + 1);
       auto memo = t.bytes("COPY.MEM");
       put32(memo.data() + 6 + (link - 1) * 256, 9999);
       t.put("COPY.MEM", memo);
     },
     "COPY.MEM: record 5 names block 9999 beyond the end of the file", true},
    {"BytesAfterTheLastMemoBlock",
     [](AdminCheck& t) {
       auto memo = t.bytes("COPY.MEM");
       // Ten bytes are less than a block and are cut off; the whole blocks of the next case are
       // kept and go to the free chain.
       memo.insert(memo.end(), 10, 0);
       t.put("COPY.MEM", memo);
     },
     "COPY.MEM: 10 bytes after the last block (the repair cuts them off)", true},
    {"MemoBlocksOfNoChain",
     [](AdminCheck& t) {
       auto memo = t.bytes("COPY.MEM");
       memo.insert(memo.end(), 2 * 256, 'q');
       t.put("COPY.MEM", memo);
     },
     "COPY.MEM: 2 blocks belong to no chain (the repair puts them on the free chain)", true},
    {"KeyBytesAfterTheLastNode",
     [](AdminCheck& t) {
       auto key = t.bytes("WRITER.K01");
       // Adds the size of one node without raising the node count in the header.
       key.insert(key.end(), 512, 0);
       t.put("WRITER.K01", key);
     },
     "WRITER.K01: 512 bytes after the last node", true},
    {"KeyHeaderBlockNotZero",
     [](AdminCheck& t) {
       auto key = t.bytes("PRODUCT.K01");
       key[100] = 1;
       t.put("PRODUCT.K01", key);
     },
     "PRODUCT.K01: the header block holds bytes other than zero after its 35 bytes", true},
    {"MemoFileMissing", [](AdminCheck& t) { std::filesystem::remove(t.folder.path("COPY.MEM")); },
     "COPY.MEM: missing", true},
    {"MemoFileEmpty",
     [](AdminCheck& t) { t.put("COPY.MEM", {}); },  // what a create stopped by a full disk leaves
     "COPY.MEM: holds 0 bytes, fewer than a memo file header", true},
    {"SlotCountBeyondTheFile",
     [](AdminCheck& t) {
       auto b = t.bytes("ANNOUNCE.DAT");
       // The size needed is 137 + 4294967295 * 25 = 107374182512 bytes, more than 32 bits can
       // hold. In 32-bit arithmetic the product would wrap and the line would show another number.
       put32(b.data() + 5, 0xFFFFFFFFu);
       t.put("ANNOUNCE.DAT", b);
     },
     "ANNOUNCE.DAT: record area truncated: 1262 bytes, 107374182512 needed", true},
    {"SlotCountBelowTheFile",
     [](AdminCheck& t) {
       auto b = t.bytes("ANNOUNCE.DAT");
       // The count is now too low by five: the 45 slots include the deleted slot 10.
       put32(b.data() + 5, 40);
       t.put("ANNOUNCE.DAT", b);
     },
     "ANNOUNCE.DAT: header counts 40 record slots, the file holds 45", true},
    {"DataFileMissing", [](AdminCheck& t) { std::filesystem::remove(t.folder.path("PRODUCT.DAT")); },
     "PRODUCT.DAT: missing", false},
    {"KeyFileMissing", [](AdminCheck& t) { std::filesystem::remove(t.folder.path("COPY.K03")); },
     "COPY.K03: missing", true},
    {"KeyEntryMissing",
     [](AdminCheck& t) {
       // The last entry of the writers' one leaf is taken away.
       auto key = t.bytes("WRITER.K01");
       std::size_t leaf = 512 * first_leaf(key);
       // The first byte of a node is its number of entries, here lowered from 3 to 2. The third
       // entry, bytes 61 to 84 of the leaf, is then zeroed, so the node reads like one that holds
       // two entries, and only the header still counts three.
       key[leaf] = static_cast<unsigned char>(key[leaf] - 1);
       std::fill(key.begin() + static_cast<long>(leaf + 13 + 24 * key[leaf]),
                 key.begin() + static_cast<long>(leaf + 13 + 24 * (key[leaf] + 1)), 0);
       t.put("WRITER.K01", key);
     },
     "WRITER.K01: header counts 3 entries, leaves hold 2", true},
    {"LeafLinkBroken",
     [](AdminCheck& t) {
       auto key = t.bytes("ANNOUNCE.K01");
       std::uint32_t leaf = first_leaf(key);
       // Byte 1 of a leaf holds its link to a neighbouring leaf; with 0 there, the first leaf is
       // cut off from the rest.
       put32(key.data() + leaf * 512 + 1, 0);
       t.put("ANNOUNCE.K01", key);
     },
     "ANNOUNCE.K01: node ...", true},
    {"KeyEntriesOutOfOrder",
     [](AdminCheck& t) {
       auto key = t.bytes("COPY.K02");
       std::size_t leaf = 512 * first_leaf(key);
       // Entries here are 8 bytes long. The first changes places with the 21st, which starts 8 *
       // 20 bytes further on, so the count stays right and only the order is wrong.
       std::swap_ranges(key.begin() + static_cast<long>(leaf + 13),
                        key.begin() + static_cast<long>(leaf + 21),
                        key.begin() + static_cast<long>(leaf + 13 + 8 * 20));
       t.put("COPY.K02", key);
     },
     "COPY.K02: ...", true},
    {"KeyHeaderAttributes",
     [](AdminCheck& t) {
       auto key = t.bytes("PRODUCT.K01");
       key[28] = 0x70;
       t.put("PRODUCT.K01", key);
     },
     "PRODUCT.K01: attributes 0x0070, declared 0x0030", true},
    {"KeyRootBeyondTheNodes",
     [](AdminCheck& t) {
       auto key = t.bytes("SALESPER.K01");
       put32(key.data(), 50);
       t.put("SALESPER.K01", key);
     },
     "SALESPER.K01: root 50 beyond 1 nodes", true},
    {"KeyNodesBeyondTheFile",
     [](AdminCheck& t) {
       auto key = t.bytes("WRITER.K01");
       put32(key.data() + 8, 2);
       t.put("WRITER.K01", key);
     },
     "WRITER.K01: header counts 2 nodes, the file holds 1", true},
    {"KeyFileCut",
     [](AdminCheck& t) {
       auto key = t.bytes("ANNOUNCE.K01");
       // Twenty bytes end before the level count at byte 33, so the header itself cannot be read
       // whole.
       key.resize(20);
       t.put("ANNOUNCE.K01", key);
     },
     "ANNOUNCE.K01: holds 20 bytes, fewer than a key file header", true},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, AdminCheckDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& param) { return param.param.what; });

// The live records of a file, with their memo links, straight from the slots.
std::map<std::uint32_t, std::uint32_t> live_links(const std::vector<unsigned char>& data, std::size_t area,
                                                  std::size_t length) {
  std::map<std::uint32_t, std::uint32_t> live;
  // Slots are numbered from 1, and one that the file does not hold whole is left out: slot r has
  // to end at or before the end of the data.
  for (std::uint32_t r = 1; area + r * length <= data.size(); ++r) {
    const unsigned char* slot = data.data() + area + (r - 1) * length;
    // The bit 0x10 in the status byte marks a deleted slot. A live record without a text is kept,
    // with the link 0.
    if (!(slot[0] & 0x10)) live[r] = get32(slot + 1);
  }
  return live;
}

class AdminCheckLostMemo : public AdminCheck, public ::testing::WithParamInterface<bool> {};

TEST_P(AdminCheckLostMemo, RepairKeepsEveryCopyAndListsTheTextsLost) {
  {
    const bool empty = GetParam();
    const std::vector<unsigned char> before = bytes("COPY.DAT");
    // The links have to be read before the repair, which clears them; the lines it prints are
    // compared with these.
    const std::map<std::uint32_t, std::uint32_t> links = live_links(before, 735, 206);
    if (empty) {
      put("COPY.MEM", {});
    } else {
      std::filesystem::remove(folder.path("COPY.MEM"));
    }

    // Neither a station's start nor an import makes the data file anew.
    Outcome import = folder.run({"import", "COPY.DAT"}, "COP:CLIENT\r\nNEW\r\n");
    EXPECT_EQ(import.code, kExitNotDone) << import.err;
    EXPECT_NE(import.err.find(empty ? "COPY.MEM: INVALID MEMO FILE (60)" : "COPY.MEM: missing"),
              std::string::npos)
        << import.err;
    EXPECT_EQ(bytes("COPY.DAT"), before) << "the data file is left as it was";

    Outcome repair = folder.run({"check", "--repair"});
    EXPECT_EQ(repair.code, kExitDone) << repair.out;
    std::size_t listed = 0;
    for (const auto& [record, link] : links) {
      if (link == 0) continue;
      ++listed;
      EXPECT_TRUE(has_line(repair.out, "COPY.DAT: record " + std::to_string(record) +
                                           ": its text was in COPY.MEM (block " + std::to_string(link) +
                                           "), which is lost; link cleared"))
          << record << "\n"
          << repair.out;
    }
    // Of the 48 live records only record 1 was given an empty memo, so about 47 lines are
    // expected. The bound keeps the loop from passing because it found no links.
    EXPECT_GT(listed, 40u);
    EXPECT_TRUE(has_line(repair.out, "COPY.MEM: made anew, empty")) << repair.out;
    // A memo file without blocks is its 6-byte header alone: the two signature bytes and a free
    // chain head of 0.
    EXPECT_EQ(bytes("COPY.MEM"), (std::vector<unsigned char>{0x4D, 0x33, 0, 0, 0, 0}));
    const std::map<std::uint32_t, std::uint32_t> after = live_links(bytes("COPY.DAT"), 735, 206);
    EXPECT_EQ(after.size(), links.size()) << "every copy is kept";
    for (const auto& [record, link] : after)
      EXPECT_EQ(link, 0u) << record;
    EXPECT_EQ(folder.run({"check"}).code, kExitDone);
    import = folder.run({"import", "COPY.DAT"}, "COP:CLIENT,MEMO\r\nNEW,SOME TEXT\r\n");
    // This import brings a memo, so it also shows that the new memo file takes texts.
    EXPECT_EQ(import.code, kExitDone) << import.err;
  }
}

// On a POSIX system a removed file lives on for whoever has it open. A memo file made now would be
// a second one beside the file the station still uses, so the repair has to refuse and leave the
// data file's links alone.
TEST_F(AdminCheck, ALostMemoFileIsNotMadeWhileAStationHasTheDataFileOpen) {
  Station other(folder.dir.path());
  ASSERT_EQ(storage::SHARE(other.COP), 0);  // opened before its memo file was taken away
  std::filesystem::remove(folder.path("COPY.MEM"));
  const std::vector<unsigned char> before = bytes("COPY.DAT");
  Outcome repair = folder.run({"check", "--repair"});
  EXPECT_EQ(repair.code, kExitNotDone);
  EXPECT_TRUE(has_line(repair.out,
                       "COPY.DAT: is open at another station; end the program at every station and run the "
                       "repair again (COPY.MEM was not made)"))
      << repair.out;
  EXPECT_EQ(bytes("COPY.DAT"), before);
  EXPECT_FALSE(std::filesystem::exists(folder.path("COPY.MEM")));
}

INSTANTIATE_TEST_SUITE_P(MissingOrEmpty, AdminCheckLostMemo, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Empty" : "Missing";
                         });

TEST_F(AdminCheck, RepairRefusesWhileAnotherStationHasTheFileOpen) {
  std::filesystem::remove(folder.path("WRITER.K01"));
  std::vector<unsigned char> key = bytes("COPY.K05");
  // The number of entries is at byte 4 of a key file's header.
  key[4] += 1;  // one entry more than the leaves hold
  put("COPY.K05", key);
  {
    Station other(folder.dir.path());
    ASSERT_EQ(storage::SHARE(other.COP), 0);  // COPY.DAT is open there; WRITER.DAT is not
    Outcome repair = folder.run({"check", "--repair"});
    EXPECT_EQ(repair.code, kExitNotDone);
    EXPECT_TRUE(
        has_line(repair.out,
                 "COPY.DAT: is open at another station, so its key files were not rebuilt; end the program "
                 "at every station and run the repair again"))
        << repair.out;
    EXPECT_TRUE(has_line(repair.out, "WRITER.DAT: key files rebuilt")) << repair.out;
    // The missing WRITER.K01 no longer counts, because it was rebuilt in the same run: a file that
    // is open elsewhere holds up only its own repair. COPY.DAT is the one problem left.
    EXPECT_EQ(lines_of(repair.out).back(), "quillard check: 1 problem in 1 of 6 data files") << repair.out;
    EXPECT_EQ(bytes("COPY.K05"), key);
  }
  // The other station went out of scope above, so the same command can now finish the work.
  Outcome repair = folder.run({"check", "--repair"});
  EXPECT_EQ(repair.code, kExitDone) << repair.out;
  EXPECT_EQ(folder.run({"check"}).code, kExitDone);
}

TEST_F(AdminCheck, NeverHaltsWhateverSystemCallFails) {
  // Every call of a clean check fails in turn; the check reports the failure as a problem of the file it was
  // checking and goes on with the other files.
  platform::PosixFileSystem posix;
  platform::FaultyFileSystem faulty(posix);
  bool stopped_seen = false;
  // Run n lets its n-th system call fail. Up to that call the runs are alike, so if a clean check
  // makes C calls, runs 1 to C each meet their failure and run C + 1 goes through untouched and
  // ends the loop.
  for (std::uint64_t n = 1;; ++n) {
    std::istringstream in;
    std::ostringstream out, err;
    AdminContext context{faulty, folder.clock, folder.dir.path(), in, out, err};
    faulty.fail_call(n, EIO);
    std::uint64_t before = faulty.calls();
    int code = check_command(context, false);
    // True when this run made at least n calls, that is, when it reached the one set to fail. The
    // counter runs on from one round to the next, hence the difference to `before`.
    bool failed = faulty.calls() >= before + n;
    faulty.clear();
    if (!failed) {
      EXPECT_EQ(code, kExitDone) << out.str();
      break;
    }
    // Either code will do, since a failed call need not cost the check its result; a crash or any
    // other code will not.
    ASSERT_TRUE(code == kExitDone || code == kExitNotDone) << n;
    EXPECT_TRUE(has_line_starting(lines_of(out.str()).back(), "quillard check: ")) << n << out.str();
    if (out.str().find("the check of this file stopped here") != std::string::npos) stopped_seen = true;
    ASSERT_LT(n, 100000u);
  }
  // Without this the loop could pass even if no failure had ever cut the check of a file short.
  EXPECT_TRUE(stopped_seen);
  EXPECT_EQ(folder.run({"check"}).code, kExitDone) << "a failing check changes nothing";
}

}  // namespace
}  // namespace quillard::admin

namespace quillard::admin {
namespace {

// Record 5's text (388 characters of 'e') takes two blocks; the first is cut from the second.
TEST_F(AdminCheck, RepairCutsABrokenTextAtTheBreakKeepingWhatComesBefore) {
  auto data = bytes("COPY.DAT");
  std::uint32_t link = get32(data.data() + 735 + 4 * 206 + 1);
  auto memo = bytes("COPY.MEM");
  // Block 9999 does not exist, so nothing leads to the second block, which holds the last 388 -
  // 252 = 136 characters.
  put32(memo.data() + 6 + (link - 1) * 256, 9999);
  put("COPY.MEM", memo);
  Outcome repair = folder.run({"check", "--repair"});
  EXPECT_EQ(repair.code, kExitDone) << repair.out;
  EXPECT_TRUE(has_line(repair.out,
                       "COPY.MEM: record 5: its text was cut at block 9999, which lies beyond the end of the "
                       "file; the text before it is kept"))
      << repair.out;
  // The one block is the second half of the text: once the first block ends the chain, no record
  // names it.
  EXPECT_TRUE(has_line(repair.out, "COPY.MEM: 1 block that belonged to no chain was put on the free chain"))
      << repair.out;
  Station st(folder.dir.path());
  ASSERT_EQ(storage::SHARE(st.COP), 0);
  storage::GET(st.COP, 5);
  ASSERT_EQ(st.storage.error_code(), 0);
  // A block of 256 bytes has 4 for its link, which leaves 252 characters of text in the first one.
  EXPECT_EQ(std::string(st.COP.MEMO.clipped()), std::string(252, 'e'));
}

// Every mend is one line; the blocks and slots given back are used again by the next add.
TEST_F(AdminCheck, RepairRebuildsTheFreeChainsFromTheLiveRecords) {
  auto data = bytes("COPY.DAT");
  put32(data.data() + 33, 0);  // the chain of deleted slots lost
  put32(data.data() + 9, 0);   // and the deleted count
  put("COPY.DAT", data);
  auto memo = bytes("COPY.MEM");
  memo.insert(memo.end(), 3 * 256, 'q');  // three blocks of no chain
  put("COPY.MEM", memo);
  Outcome repair = folder.run({"check", "--repair"});
  EXPECT_EQ(repair.code, kExitDone) << repair.out;
  for (const char* line : {"COPY.DAT: the chain of deleted slots was rebuilt from the 12 deleted slots",
                           "COPY.DAT: the deleted count 0 was set to 12",
                           "COPY.MEM: 3 blocks that belonged to no chain were put on the free chain"}) {
    EXPECT_TRUE(has_line(repair.out, line)) << line << "\n" << repair.out;
  }
  EXPECT_EQ(lines_of(repair.out).back(), "quillard check: no problems in 6 data files") << repair.out;
  // Slot 3 is the lowest of the deleted ones (3, 8, 13 up to 58) and becomes the head, so the add
  // below must get record number 3.
  EXPECT_EQ(get32(bytes("COPY.DAT").data() + 33), 3u) << "the deleted slots chained in record order";

  Station st(folder.dir.path());
  ASSERT_EQ(storage::SHARE(st.COP), 0);
  st.COP.clear();
  st.COP.CLIENT.assign("AFTER THE REPAIR");
  // 600 characters need three blocks (252 + 252 + 96). The free chain has at least the three put
  // there by the repair, so the memo file must not grow.
  st.COP.MEMO.assign(std::string(600, 'r'));
  storage::ADD(st.COP);
  EXPECT_EQ(storage::POINTER(st.COP), 3u);
  EXPECT_NE(st.COP.state.slot.link, 0u);
  EXPECT_EQ(bytes("COPY.MEM").size(), memo.size()) << "the add took blocks of the free chain";
  // Closed before the check so that the station has finished with the file when it is read.
  storage::CLOSE(st.COP);
  EXPECT_EQ(folder.run({"check"}).code, kExitDone);
}

TEST_F(AdminCheck, RepairMendsNoDataFileWhileAnotherStationHasItOpen) {
  auto data = bytes("COPY.DAT");
  // Clears the deleted count, which the repair would set back to 12 if it could have the file to
  // itself.
  put32(data.data() + 9, 0);
  put("COPY.DAT", data);
  {
    Station other(folder.dir.path());
    ASSERT_EQ(storage::SHARE(other.COP), 0);
    Outcome repair = folder.run({"check", "--repair"});
    EXPECT_EQ(repair.code, kExitNotDone);
    EXPECT_TRUE(
        has_line(repair.out,
                 "COPY.DAT: is open at another station, so it was not mended; end the program at every "
                 "station and run the repair again"))
        << repair.out;
    // The refusal has to come before the first write: the wrong count is still in place, byte for
    // byte.
    EXPECT_EQ(bytes("COPY.DAT"), data);
  }
  Outcome repair = folder.run({"check", "--repair"});
  EXPECT_EQ(repair.code, kExitDone) << repair.out;
}

}  // namespace
}  // namespace quillard::admin
