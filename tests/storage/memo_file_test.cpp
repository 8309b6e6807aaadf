// The memo file: block chains of new, changed and deleted memos, the free chain, the change test, and damaged
// chains.

#include <cstring>

#include "helpers.h"
#include "storage/bytes.h"
#include "storage/check.h"
#include "storage/memo_file.h"

namespace quillard::storage {
namespace {

using namespace testing;

class Memo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CREATE(st.COP), 0);
    ASSERT_EQ(CLOSE(st.COP), 0);
    ASSERT_EQ(SHARE(st.COP), 0);
  }
  std::uint32_t add(const std::string& text, const std::string& client = "CLIENT") {
    st.COP.clear();
    st.COP.CLIENT.assign(client);
    st.COP.MEMO.assign(text);
    ADD(st.COP);
    EXPECT_EQ(st.storage.error_code(), 0);
    return POINTER(st.COP);
  }
  void rewrite(std::uint32_t record, const std::string& text) {
    GET(st.COP, record);
    ASSERT_EQ(st.storage.error_code(), 0);
    st.COP.MEMO.assign(text);
    PUT(st.COP);
    ASSERT_EQ(st.storage.error_code(), 0);
  }
  std::vector<unsigned char> mem() { return read_bytes(dir.file("COPY.MEM")); }
  std::uint32_t link(std::uint32_t record) {
    return le32(read_bytes(dir.file("COPY.DAT")), 735 + (record - 1) * 206 + 1);
  }
  static std::uint32_t next(const std::vector<unsigned char>& m, std::uint32_t block) {
    return le32(m, 6 + (block - 1) * 256);
  }
  static std::string text_of(const std::vector<unsigned char>& m, std::uint32_t block, std::size_t n) {
    std::size_t at = 6 + (block - 1) * 256 + 4;
    return std::string(m.begin() + static_cast<std::ptrdiff_t>(at),
                       m.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  static std::string letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
      s += static_cast<char>('A' + i % 26);
    return s;
  }
  // The chain of blocks from `first`.
  std::vector<std::uint32_t> chain(std::uint32_t first) {
    std::vector<unsigned char> m = mem();
    std::vector<std::uint32_t> c;
    for (std::uint32_t b = first; b != 0 && c.size() < 20; b = next(m, b))
      c.push_back(b);
    return c;
  }

  TempDir dir;
  Station st{dir.path()};
};

TEST_F(Memo, EmptyTextHasNoChain) {
  add("");
  EXPECT_EQ(link(1), 0u);
  EXPECT_EQ(mem().size(), 6u);
}

TEST_F(Memo, BlockSizesOfTextLengths) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> pieces;
  } cases[] = {{1, {1}}, {252, {252}}, {253, {252, 1}}, {1200, {252, 252, 252, 252, 192}}};
  for (const Case& c : cases) {
    std::string text = letters(c.length);
    std::uint32_t r = add(text);
    std::vector<std::uint32_t> blocks = chain(link(r));
    ASSERT_EQ(blocks.size(), c.pieces.size()) << c.length;
    std::vector<unsigned char> m = mem();
    EXPECT_EQ((m.size() - 6) % 256, 0u);
    std::size_t from = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(text_of(m, blocks[i], c.pieces[i]), text.substr(from, c.pieces[i]));
      std::string rest = text_of(m, blocks[i], 252).substr(c.pieces[i]);
      EXPECT_EQ(rest, std::string(252 - c.pieces[i], '\0')) << c.length << " block " << i;
      from += c.pieces[i];
    }
    GET(st.COP, r);
    EXPECT_EQ(std::string(st.COP.MEMO.clipped()), text);
  }
}

TEST_F(Memo, DeletedChainIsFreedLastBlockFirstAndReused) {
  std::uint32_t r = add(letters(600));
  EXPECT_EQ(chain(link(r)), (std::vector<std::uint32_t>{1, 2, 3}));
  GET(st.COP, r);
  DELETE(st.COP);
  std::vector<unsigned char> m = mem();
  EXPECT_EQ(le32(m, 2), 3u);
  EXPECT_EQ(next(m, 3), 2u);
  EXPECT_EQ(next(m, 2), 1u);
  EXPECT_EQ(next(m, 1), 0u);
  std::uint32_t again = add(letters(700));
  EXPECT_EQ(chain(link(again)), (std::vector<std::uint32_t>{3, 2, 1}));
  EXPECT_EQ(le32(mem(), 2), 0u);
  EXPECT_EQ(mem().size(), 6u + 3 * 256);
  GET(st.COP, again);
  EXPECT_EQ(std::string(st.COP.MEMO.clipped()), letters(700));
}

TEST_F(Memo, FreeingChangesOnlyTheLinksAndTheHead) {
  // The freed blocks are written back a run at a time: their texts must come back exactly as they were, and
  // nothing but the links and the free chain's head may change.
  add(letters(100));                         // block 1
  std::uint32_t r = add(letters(700), "B");  // blocks 2, 3, 4
  add(letters(30));                          // block 5
  rewrite(1, "");                            // block 1 freed first: the head is 1
  std::vector<unsigned char> before = mem();
  GET(st.COP, r);
  DELETE(st.COP);
  std::vector<unsigned char> after = mem();
  ASSERT_EQ(after.size(), before.size());
  std::vector<unsigned char> expected = before;
  put32(expected.data() + 2, 4);            // the head: the chain's last block
  put32(expected.data() + 6 + 1 * 256, 1);  // block 2 names the old head
  put32(expected.data() + 6 + 2 * 256, 2);  // block 3 names block 2
  put32(expected.data() + 6 + 3 * 256, 3);  // block 4 names block 3
  EXPECT_EQ(after, expected);
  EXPECT_EQ(check_file(st.COP), std::vector<std::string>{});
}

TEST_F(Memo, ShorteningFreesTheRestAndLengtheningAppends) {
  std::uint32_t r = add(letters(1000));  // blocks 1-4
  rewrite(r, "SHORT");
  EXPECT_EQ(chain(link(r)), (std::vector<std::uint32_t>{1}));
  std::vector<unsigned char> m = mem();
  EXPECT_EQ(le32(m, 2), 4u);
  EXPECT_EQ(chain(4), (std::vector<std::uint32_t>{4, 3, 2}));
  EXPECT_EQ(text_of(m, 1, 252), "SHORT" + std::string(247, '\0'));
  // Lengthening a one-block memo to three blocks appends two blocks even though freed blocks exist.
  rewrite(r, letters(600));
  EXPECT_EQ(chain(link(r)), (std::vector<std::uint32_t>{1, 5, 6}));
  EXPECT_EQ(le32(mem(), 2), 4u);
  GET(st.COP, r);
  EXPECT_EQ(std::string(st.COP.MEMO.clipped()), letters(600));
  // Emptying frees the chain and clears the link.
  rewrite(r, "");
  EXPECT_EQ(link(r), 0u);
  EXPECT_EQ(le32(mem(), 2), 6u);
  EXPECT_EQ(check_file(st.COP), std::vector<std::string>{});
}

TEST_F(Memo, OnlyFieldsChangedRewritesNoBlock) {
  std::uint32_t r = add("THE AD COPY");
  std::vector<unsigned char> m = mem();
  m[6 + 4] = 'X';  // a mark that a rewrite of the block would undo
  write_bytes(dir.file("COPY.MEM"), m);
  GET(st.COP, r);
  EXPECT_EQ(std::string(st.COP.MEMO.clipped()), "XHE AD COPY");
  st.COP.CUT.assign("7");
  PUT(st.COP);
  EXPECT_EQ(mem(), m);
  st.COP.MEMO.assign("NEW COPY");
  PUT(st.COP);
  EXPECT_EQ(text_of(mem(), 1, 8), "NEW COPY");
}

TEST_F(Memo, TrailingZeroBytesReadAsBlanks) {
  std::uint32_t r = add("AB");
  std::vector<unsigned char> m = mem();
  m[6 + 4 + 2] = 0;  // a zero inside the text stays a zero
  m[6 + 4 + 3] = 'C';
  write_bytes(dir.file("COPY.MEM"), m);
  GET(st.COP, r);
  std::string expected = std::string("AB") + '\0' + "C";
  expected.resize(1200, ' ');
  EXPECT_EQ(std::string(st.COP.MEMO.view()), expected);
}

TEST_F(Memo, ChainThatLoopsOrRunsPastTheEnd) {
  std::uint32_t r = add(letters(300));  // blocks 1, 2
  std::vector<unsigned char> m = mem();
  put32(m.data() + 6 + 256, 1);  // block 2 names block 1 again
  write_bytes(dir.file("COPY.MEM"), m);
  GET(st.COP, r);  // a read stops when the buffer is full
  EXPECT_EQ(st.storage.error_code(), 0);
  EXPECT_FALSE(check_file(st.COP).empty());
  auto h = halts([&] { DELETE(st.COP); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kInvalidMemoFile);
  EXPECT_EQ(h->place, dir.file("COPY.MEM"));

  TempDir other;
  Station st2(other.path());
  ASSERT_EQ(CREATE(st2.COP), 0);
  st2.COP.clear();
  st2.COP.MEMO.assign(letters(300));
  ADD(st2.COP);
  CLOSE(st2.COP);
  m = read_bytes(other.file("COPY.MEM"));
  put32(m.data() + 6 + 256, 40);  // block 2 names a block beyond the end
  write_bytes(other.file("COPY.MEM"), m);
  ASSERT_EQ(SHARE(st2.COP), 0);
  h = halts([&] { GET(st2.COP, 1); });
  ASSERT_TRUE(h);
  EXPECT_EQ(h->code, platform::kInvalidMemoFile);
  EXPECT_EQ(h->place, other.file("COPY.MEM"));
}

TEST(MemoCrc, IsCrc16Arc) {
  EXPECT_EQ(memo_crc("123456789", 9), 0xBB3D);
  EXPECT_EQ(memo_crc("", 0), 0);
}

// A changed text whose CRC equals the old text's is still a change: it is written, not lost.
TEST_F(Memo, AChangedTextWithTheOldCrcIsWritten) {
  std::string old_text = letters(1200);
  std::uint16_t want = memo_crc(old_text.data(), old_text.size());
  std::string changed;
  for (char first = 'a'; first <= 'z' && changed.empty(); ++first) {
    // With the first character changed, the last two characters that give the old CRC (there is exactly one
    // such pair); they must not be blanks or zero bytes, which a memo does not keep at its end.
    std::string t = old_text;
    t[0] = first;
    std::uint16_t prefix = memo_crc(t.data(), 1198);
    for (unsigned pair = 0; pair < 65536; ++pair) {
      char tail[2] = {static_cast<char>(pair & 0xFF), static_cast<char>(pair >> 8)};
      // The CRC of the whole buffer, carried on from the prefix's.
      std::uint16_t crc = prefix;
      for (char c : tail) {
        crc = static_cast<std::uint16_t>(crc ^ static_cast<unsigned char>(c));
        for (int bit = 0; bit < 8; ++bit)
          crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
      }
      if (crc != want) continue;
      if (tail[0] == ' ' || tail[0] == 0 || tail[1] == ' ' || tail[1] == 0) break;
      t[1198] = tail[0];
      t[1199] = tail[1];
      changed = t;
      break;
    }
  }
  ASSERT_FALSE(changed.empty());
  ASSERT_EQ(memo_crc(changed.data(), changed.size()), want);
  ASSERT_NE(changed, old_text);
  std::uint32_t r = add(old_text);
  rewrite(r, changed);
  GET(st.COP, r);
  EXPECT_EQ(std::string(st.COP.MEMO.chars.data(), 1200), changed);
}

}  // namespace
}  // namespace quillard::storage
