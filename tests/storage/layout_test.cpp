// The structures of the files, each written and read through its one list of members: every member at the
// offset and with the size docs/FORMAT.md draws, the members filling the structure without a gap or an
// overlap, and the bytes of real files kept through a decode and an encode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "helpers.h"
#include "storage/data_file.h"
#include "storage/format.h"
#include "storage/journal.h"
#include "storage/key_file.h"
#include "storage/key_node.h"
#include "storage/memo_file.h"

namespace quillard::storage {
namespace {

using namespace testing;

// Every member's place, in the order of the list.
struct Places {
  // The list is borrowed, never owned: a pointer lets the const methods below append, so a
  // temporary Places can be handed to members().
  std::vector<layout::Place>* out;
  // The value is ignored; only the offset and the width told by the method's name are recorded, so
  // the structure may hold anything.
  void u8(std::size_t at, std::uint8_t) const { out->push_back({at, 1}); }
  void u16(std::size_t at, std::uint16_t) const { out->push_back({at, 2}); }
  void u32(std::size_t at, std::uint32_t) const { out->push_back({at, 4}); }
  void u64(std::size_t at, std::uint64_t) const { out->push_back({at, 8}); }
  // N counts elements, not bytes, so the recorded size is right only for arrays whose elements are
  // one byte wide.
  template <class T, std::size_t N>
  void bytes(std::size_t at, const std::array<T, N>&) const {
    out->push_back({at, N});
  }
};

// Runs the structure's own member list with a visitor that records instead of reading or writing,
// so the result has one place per member, in list order.
template <class S>
std::vector<layout::Place> places() {
  std::vector<layout::Place> p;
  S s{};
  S::members(Places{&p}, s);
  return p;
}

// One row of a table: the place computed from the member list beside the numbers written out by
// hand, so that a shift in the list cannot move both sides together.
struct Expected {
  layout::Place place;  // as the list gives it
  std::size_t at;       // as docs/FORMAT.md draws it
  std::size_t size;
};

// Checks a structure from two sides: each table row against its hand-written offset and size, then
// the whole list for contiguity and total size. The trace adds the structure's name to each
// failure, since the same lines run for all of them.
template <class S>
void members_fill(std::size_t size, const std::vector<Expected>& table, const char* name) {
  SCOPED_TRACE(name);
  for (const Expected& e : table) {
    EXPECT_EQ(e.place.at, e.at);
    EXPECT_EQ(e.place.size, e.size) << "at " << e.at;
  }
  std::vector<layout::Place> all = places<S>();
  // The loop above sees only members that the table names. The count catches one added to the list
  // but left out of the table.
  EXPECT_EQ(all.size(), table.size()) << "members named in the table";
  // The walk below needs ascending offsets, and the list is free to name its members in another
  // order.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
  std::size_t end = 0;
  for (const layout::Place& p : all) {
    // Each member must begin where the one before it ended. In the data header keys takes byte 4,
    // so end is 5 and slots must stand at 5; a larger offset means a gap, a smaller one an
    // overlap.
    EXPECT_EQ(p.at, end) << "a gap or an overlap before offset " << p.at;
    end = p.end();
  }
  // The walk compares neighbours only, so bytes missing after the last member show up here and
  // nowhere else.
  EXPECT_EQ(end, size);
  EXPECT_EQ(layout::size<S>(), size);
}

TEST(Layout, EveryMemberStandsWhereTheFormatDrawsIt) {
  using layout::place;
  using layout::place_of;
  // In each table an offset is the sum of the sizes above it; here the last row gives 83 + 2 = 85,
  // which kHeaderSize must equal. The time and date lie inside a nested stamp, which a pointer to
  // member cannot reach, hence place_of with a lambda.
  members_fill<DataHeader>(kHeaderSize,
                           {{place<&DataHeader::signature>, 0, 2},
                            {place<&DataHeader::attributes>, 2, 2},
                            {place<&DataHeader::keys>, 4, 1},
                            {place<&DataHeader::slots>, 5, 4},
                            {place<&DataHeader::deleted>, 9, 4},
                            {place<&DataHeader::fields>, 13, 2},
                            {place<&DataHeader::pictures>, 15, 2},
                            {place<&DataHeader::arrays>, 17, 2},
                            {place<&DataHeader::record_length>, 19, 2},
                            {place<&DataHeader::area_offset>, 21, 4},
                            {place<&DataHeader::highest>, 25, 4},
                            {place<&DataHeader::lowest>, 29, 4},
                            {place<&DataHeader::free_head>, 33, 4},
                            {place<&DataHeader::record_name>, 37, 12},
                            {place<&DataHeader::memo_name>, 49, 12},
                            {place<&DataHeader::prefix>, 61, 3},
                            {place<&DataHeader::record_prefix>, 64, 3},
                            {place<&DataHeader::memo_length>, 67, 2},
                            {place<&DataHeader::memo_width>, 69, 2},
                            {place<&DataHeader::reserved>, 71, 4},
                            {place_of<DataHeader>([](auto& h) -> auto& { return h.stamp.time; }), 75, 4},
                            {place_of<DataHeader>([](auto& h) -> auto& { return h.stamp.date; }), 79, 4},
                            {place<&DataHeader::checksum>, 83, 2}},
                           "data header");
  members_fill<FieldDescriptor>(kFieldDescriptorSize,
                                {{place<&FieldDescriptor::type>, 0, 1},
                                 {place<&FieldDescriptor::name>, 1, 16},
                                 {place<&FieldDescriptor::position>, 17, 2},
                                 {place<&FieldDescriptor::width>, 19, 2},
                                 {place<&FieldDescriptor::digits>, 21, 1},
                                 {place<&FieldDescriptor::decimals>, 22, 1},
                                 {place<&FieldDescriptor::array>, 23, 2},
                                 {place<&FieldDescriptor::picture>, 25, 2}},
                                "field descriptor");
  members_fill<KeyDescriptor>(kKeyDescriptorSize,
                              {{place<&KeyDescriptor::components>, 0, 1},
                               {place<&KeyDescriptor::name>, 1, 16},
                               {place<&KeyDescriptor::attributes>, 17, 1},
                               {place<&KeyDescriptor::length>, 18, 1}},
                              "key descriptor");
  members_fill<KeyComponentDescriptor>(kKeyComponentSize,
                                       {{place<&KeyComponentDescriptor::type>, 0, 1},
                                        {place<&KeyComponentDescriptor::field>, 1, 2},
                                        {place<&KeyComponentDescriptor::position>, 3, 2},
                                        {place<&KeyComponentDescriptor::width>, 5, 1}},
                                       "key component");
  members_fill<PictureHead>(2, {{place<&PictureHead::length>, 0, 2}}, "picture entry");
  members_fill<SlotHeader>(kSlotHeaderSize,
                           {{place<&SlotHeader::status>, 0, 1}, {place<&SlotHeader::link>, 1, 4}}, "slot");
  // The size compared is that of the used bytes, 33 + 2 = 35, not the space the header takes in
  // the file, which is a whole node.
  members_fill<KeyHeader>(kKeyHeaderUsed,
                          {{place<&KeyHeader::root>, 0, 4},
                           {place<&KeyHeader::entries>, 4, 4},
                           {place<&KeyHeader::nodes>, 8, 4},
                           {place<&KeyHeader::last_leaf>, 12, 4},
                           {place<&KeyHeader::last_record>, 16, 4},
                           {place<&KeyHeader::first_record>, 20, 4},
                           {place<&KeyHeader::zero>, 24, 4},
                           {place<&KeyHeader::attributes>, 28, 1},
                           {place<&KeyHeader::max_entries>, 29, 1},
                           {place<&KeyHeader::components>, 30, 1},
                           {place<&KeyHeader::entry_length>, 31, 2},
                           {place<&KeyHeader::depth>, 33, 2}},
                          "key header");
  members_fill<NodeHeader>(kNodeHeaderSize,
                           {{place<&NodeHeader::count>, 0, 1},
                            {place<&NodeHeader::next>, 1, 4},
                            {place<&NodeHeader::prev>, 5, 4},
                            {place<&NodeHeader::parent>, 9, 4}},
                           "node");
  members_fill<EntryHead>(4, {{place<&EntryHead::number>, 0, 4}}, "entry");
  members_fill<MemoHeader>(kMemoHeaderSize,
                           {{place<&MemoHeader::signature>, 0, 2}, {place<&MemoHeader::free_head>, 2, 4}},
                           "memo header");
  members_fill<MemoBlockHead>(4, {{place<&MemoBlockHead::next>, 0, 4}}, "memo block");
  // The two stamps, before and after, are nested structures of the same shape, so each is checked
  // through its time and date. The checksum comes last, at 40, which lets it cover all the bytes
  // in front of it.
  members_fill<JournalHeader>(
      kJournalHeaderSize,
      {{place<&JournalHeader::signature>, 0, 4},
       {place<&JournalHeader::record>, 4, 4},
       {place<&JournalHeader::data_length>, 8, 8},
       {place<&JournalHeader::memo_length>, 16, 8},
       {place_of<JournalHeader>([](auto& h) -> auto& { return h.before.time; }), 24, 4},
       {place_of<JournalHeader>([](auto& h) -> auto& { return h.before.date; }), 28, 4},
       {place_of<JournalHeader>([](auto& h) -> auto& { return h.after.time; }), 32, 4},
       {place_of<JournalHeader>([](auto& h) -> auto& { return h.after.date; }), 36, 4},
       {place<&JournalHeader::checksum>, 40, 4}},
      "journal header");
  // The eight-byte offset stands at 1, directly after the one-byte file: members are packed with
  // no alignment padding.
  members_fill<JournalPieceHead>(kJournalPieceHeadSize,
                                 {{place<&JournalPieceHead::file>, 0, 1},
                                  {place<&JournalPieceHead::offset>, 1, 8},
                                  {place<&JournalPieceHead::length>, 9, 4}},
                                 "journal piece");
  members_fill<JournalChecksum>(4, {{place<&JournalChecksum::sum>, 0, 4}}, "journal checksum");

  // What follows a head begins right behind it, so these offsets must equal the head sizes in the
  // tables above: 4 for an entry, 4 for a memo block, 2 for a picture.
  EXPECT_EQ(kEntryValueOffset, 4u);
  EXPECT_EQ(kMemoTextOffset, 4u);
  EXPECT_EQ(kPictureHeadSize, 2u);
}

TEST(Layout, OneMemberAloneIsReadAndWrittenAtItsPlace) {
  // The filler makes a stray write visible: only bytes 5 to 8, the place of prev, may change, and
  // they hold the value with its lowest byte first.
  std::vector<unsigned char> b(kNodeHeaderSize, 0xEE);
  layout::put<&NodeHeader::prev>(b.data(), 0x04030201);
  EXPECT_EQ(b, (std::vector<unsigned char>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x01, 0x02, 0x03, 0x04, 0xEE, 0xEE,
                                           0xEE, 0xEE}));
  EXPECT_EQ(layout::get<&NodeHeader::prev>(b.data()), 0x04030201u);
  EXPECT_EQ(layout::get<&NodeHeader::count>(b.data()), 0xEE);
  // The result holds the member's four bytes alone, starting at index 0, although link stands at
  // offset 1 within its slot.
  auto link = layout::alone<&SlotHeader::link>(0x0A0B0C0D);
  EXPECT_EQ(std::vector<unsigned char>(link.begin(), link.end()),
            (std::vector<unsigned char>{0x0D, 0x0C, 0x0B, 0x0A}));
  std::vector<unsigned char> piece(kJournalPieceHeadSize, 0);
  // All eight bytes differ, so a dropped or swapped byte would show. They fill indexes 1 to 8, and
  // the zeros around them prove that file and length were left alone.
  layout::put<&JournalPieceHead::offset>(piece.data(), 0x0102030405060708);
  EXPECT_EQ(piece, (std::vector<unsigned char>{0, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0}));
}

// The bytes at `at` kept through a decode and an encode into bytes that held something else.
template <class S>
void keeps(const std::vector<unsigned char>& file, std::size_t at, const std::string& what) {
  constexpr std::size_t n = layout::size<S>();
  // A failed assertion leaves only this helper; the calling test goes on to its next structure. It
  // also keeps the copy below from running past the end of the file.
  ASSERT_LE(at + n, file.size()) << what;
  std::vector<unsigned char> in(file.begin() + static_cast<std::ptrdiff_t>(at),
                                file.begin() + static_cast<std::ptrdiff_t>(at + n));
  // A byte that encode fails to write stays 0xEE and differs from the input, which zero filler
  // would hide wherever the file holds a zero.
  std::vector<unsigned char> out(n, 0xEE);
  layout::encode(layout::decode<S>(in.data()), out.data());
  EXPECT_EQ(out, in) << what;
}

// A copy file with enough records for a tree of three levels, deleted ones in both free chains, and texts
// of one to five blocks; and a journal of a text change stopped halfway.
class RealImages : public ::testing::Test {
 protected:
  // Builds and closes the files before each test, with a Station that is gone by the time the test
  // body runs. A fatal failure here makes the framework skip the body.
  void SetUp() override {
    Station st(dir.path());
    ASSERT_EQ(CREATE(st.COP), 0);
    ASSERT_EQ(CREATE(st.STA), 0);
    for (int i = 1; i <= 400; ++i) {
      st.COP.clear();
      // Only 97 different numbers go into the names, so each is used four or five times over the
      // 400 records and the key file has to hold duplicates.
      st.COP.CLIENT.assign(name_of(i % 97));
      // Text lengths cycle through 0, 240, 480, 720 and 960 characters. Record 4, which the
      // journal test changes, gets 960.
      st.COP.MEMO.assign(std::string(static_cast<std::size_t>(i % 5) * 240, static_cast<char>('a' + i % 26)));
      ADD(st.COP);
      ASSERT_EQ(st.storage.error_code(), 0);
    }
    // Deletes records 7, 20, 33 and so on up to 397, 31 in all. Record 4 is not among them, so the
    // journal test can still read it.
    for (std::uint32_t r = 7; r <= 400; r += 13) {
      // DELETE is given no record number, so the record has to be fetched first.
      GET(st.COP, r);
      DELETE(st.COP);
      ASSERT_EQ(st.storage.error_code(), 0);
    }
    ASSERT_EQ(CLOSE(st.COP), 0);
    ASSERT_EQ(CLOSE(st.STA), 0);
  }
  TempDir dir;
};

TEST_F(RealImages, DataFileStructuresKeepTheirBytes) {
  std::vector<unsigned char> dat = read_bytes(dir.file("COPY.DAT"));
  keeps<DataHeader>(dat, 0, "header");
  DataHeader h = DataHeader::decode(dat.data());
  EXPECT_EQ(h.slots, 400u);
  EXPECT_NE(h.free_head, 0u);
  // From here at walks the descriptors in file order: the fields at a fixed step, then the keys,
  // whose length varies with their components.
  std::size_t at = kHeaderSize;
  for (std::size_t f = 0; f < h.fields; ++f, at += kFieldDescriptorSize)
    keeps<FieldDescriptor>(dat, at, "field " + std::to_string(f + 1));
  for (std::size_t k = 0; k < h.keys; ++k) {
    keeps<KeyDescriptor>(dat, at, "key " + std::to_string(k + 1));
    KeyDescriptor d = KeyDescriptor::decode(dat.data() + at);
    for (std::size_t c = 0; c < d.components; ++c)
      keeps<KeyComponentDescriptor>(dat, at + kKeyDescriptorSize + c * kKeyComponentSize, "component");
    // The step must come from the decoded descriptor, as the component entries lie between one key
    // descriptor and the next.
    at += d.size();
  }
  // Holds because in this file nothing stands between the last key descriptor and the first slot.
  EXPECT_EQ(at, h.area_offset);
  std::uint32_t deleted = 0;
  for (std::uint32_t r = 1; r <= h.slots; ++r) {
    // Records count from 1, so record 1 lies at area_offset itself. The cast widens the product to
    // the type of the file offset.
    std::size_t slot = h.area_offset + (r - 1) * static_cast<std::size_t>(h.record_length);
    keeps<SlotHeader>(dat, slot, "slot " + std::to_string(r));
    // The local variable slot does not hide the namespace here: a name before :: is looked up
    // among namespaces and types only.
    if (layout::decode<SlotHeader>(dat.data() + slot).status & slot::kDeleted) ++deleted;
  }
  EXPECT_EQ(deleted, h.deleted);

  std::vector<unsigned char> sta = read_bytes(dir.file("STATION.DAT"));
  DataHeader s = DataHeader::decode(sta.data());
  ASSERT_EQ(s.pictures, 1u);
  // The picture entry follows the field descriptors directly, so with 85 and 27 bytes it starts at
  // 85 + 27 times the number of fields.
  std::size_t picture = kHeaderSize + kFieldDescriptorSize * s.fields;
  keeps<PictureHead>(sta, picture, "picture");
  EXPECT_EQ(layout::decode<PictureHead>(sta.data() + picture).length, 17u);
}

TEST_F(RealImages, KeyFileStructuresKeepTheirBytes) {
  std::vector<unsigned char> k = read_bytes(dir.file("COPY.K01"));
  keeps<KeyHeader>(k, 0, "key header");
  KeyHeader h = KeyHeader::decode(k.data());
  EXPECT_GE(h.depth, 3u);
  // The header fills the space of node 0, so node n starts at n times kNodeSize and the file is
  // one node longer than the count. That leaves 0 free to mean no node in the links.
  ASSERT_EQ(k.size(), (h.nodes + 1u) * kNodeSize);
  std::uint32_t leaf_entries = 0;
  for (std::uint32_t n = 1; n <= h.nodes; ++n) {
    std::size_t node = n * kNodeSize;
    keeps<NodeHeader>(k, node, "node " + std::to_string(n));
    NodeHeader nh = layout::decode<NodeHeader>(k.data() + node);
    // Fatal, because the count bounds the entry loop below; a wild value would send it beyond the
    // node.
    ASSERT_LE(nh.count, h.max_entries);
    for (std::size_t i = 0; i < nh.count; ++i)
      keeps<EntryHead>(k, node + kNodeHeaderSize + i * h.entry_length, "entry");
    // The root alone may have no parent.
    if (n != h.root && nh.parent == 0) ADD_FAILURE() << "node " << n << " has no parent";
    // The leaves are the nodes whose entries name records: a leaf chain runs through them.
    Node whole;
    // The same bytes are read a second way, through the accessors of Node, which must agree with
    // the decoded header.
    std::copy_n(k.begin() + static_cast<std::ptrdiff_t>(node), kNodeSize, whole.bytes.begin());
    EXPECT_EQ(whole.count(), nh.count);
    EXPECT_EQ(whole.next(), nh.next);
    EXPECT_EQ(whole.prev(), nh.prev);
    EXPECT_EQ(whole.parent(), nh.parent);
  }
  // The leaf chain from the last leaf back holds every entry.
  for (std::uint32_t n = h.last_leaf; n != 0;) {
    NodeHeader nh = layout::decode<NodeHeader>(k.data() + n * kNodeSize);
    leaf_entries += nh.count;
    n = nh.prev;
  }
  EXPECT_EQ(leaf_entries, h.entries);
}

TEST_F(RealImages, MemoFileStructuresKeepTheirBytes) {
  std::vector<unsigned char> m = read_bytes(dir.file("COPY.MEM"));
  keeps<MemoHeader>(m, 0, "memo header");
  MemoHeader h = layout::decode<MemoHeader>(m.data());
  EXPECT_EQ(h.signature, kMemoSignature);
  // The deletions in SetUp gave memo blocks back, so the free chain cannot be empty.
  EXPECT_NE(h.free_head, 0u);
  // With a whole number of blocks the loop below lands exactly on the end of the file and never
  // starts on a partial block.
  ASSERT_EQ((m.size() - kMemoHeaderSize) % kMemoBlockSize, 0u);
  for (std::size_t at = kMemoHeaderSize; at < m.size(); at += kMemoBlockSize)
    keeps<MemoBlockHead>(m, at, "block at " + std::to_string(at));
}

TEST_F(RealImages, JournalStructuresKeepTheirBytes) {
  platform::PosixFileSystem posix;
  platform::FaultyFileSystem faulty(posix);
  {
    // Both file systems are declared outside this block, so they outlive the Station that uses
    // them, and the Station is gone before the journal is read.
    Station st(dir.path(), &faulty);
    ASSERT_EQ(SHARE(st.COP), 0);
    GET(st.COP, 4);
    // The limit is counted from the writes already made, so it has to be set after the open and
    // the read; only the PUT then runs into the error.
    faulty.stop_after_writes(faulty.writes() + 4, EIO);
    st.COP.MEMO.assign(std::string(1100, 'N'));
    // The PUT has to halt: the test needs the journal that an interrupted change leaves behind.
    EXPECT_TRUE(halts([&] { PUT(st.COP); }).has_value());
  }
  std::vector<unsigned char> j = read_bytes(dir.file("COPY.JNL"));
  ASSERT_GT(j.size(), kJournalHeaderSize);
  keeps<JournalHeader>(j, 0, "journal header");
  JournalHeader h = layout::decode<JournalHeader>(j.data());
  EXPECT_EQ(h.record, 4u);
  // The sum covers the bytes before the checksum member, 40 of them, so the member's own offset
  // serves as the length.
  EXPECT_EQ(h.checksum, journal_checksum(j.data(), layout::place<&JournalHeader::checksum>.at));
  std::size_t pieces = 0;
  // Pieces vary in length, so each step depends on the one before. A piece at 44 with 100 bytes of
  // data has its checksum at 44 + 13 + 100 = 157, and the next piece follows that checksum.
  for (std::size_t at = kJournalHeaderSize; at < j.size();) {
    keeps<JournalPieceHead>(j, at, "piece " + std::to_string(pieces + 1));
    JournalPieceHead p = layout::decode<JournalPieceHead>(j.data() + at);
    // Checked before the checksum is read: a length that runs past the end would put both reads
    // below outside the buffer.
    ASSERT_LE(at + kJournalPieceHeadSize + p.length + kJournalChecksumSize, j.size());
    std::size_t sum = at + kJournalPieceHeadSize + p.length;
    keeps<JournalChecksum>(j, sum, "piece checksum");
    // A piece's sum covers its head as well as its data, so a changed offset or length is noticed
    // too.
    EXPECT_EQ(layout::decode<JournalChecksum>(j.data() + sum).sum, journal_checksum(j.data() + at, sum - at));
    at = sum + kJournalChecksumSize;
    ++pieces;
  }
  EXPECT_GE(pieces, 1u);
}

}  // namespace
}  // namespace quillard::storage
