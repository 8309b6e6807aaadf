/*
 * Checks how help files are loaded, indexed and decoded, partly on bytes built by hand and partly
 * on the compiled QL.HLP. The hand-made file is written to a temporary folder; load takes in its
 * index, and read_window then goes back to the file on disk for a window's links, picture and
 * mask. The damage test depends on that split, since it rewrites the file after loading. The
 * decoders, the name rule and the search order are also tested alone, without a file. The last
 * test needs QL.HLP to stand in the binary folder already.
 */
#include "screen/help_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "system_screens_support.h"

namespace quillard::screen {
namespace {

using testing::put16;
using testing::put32;
using testing::TempDir;
using testing::write_file;

// Pads with blanks or cuts to the 8 bytes a name takes in the file. Unlike help_window_name it
// leaves the case alone, so a lower-case name can be put into the file to test the reader.
std::string name8(const std::string& n) {
  std::string s = n;
  s.resize(8, ' ');
  return s;
}

// A small help file in the first layout, made by hand: the window INTRO (3 rows by 10 columns at the fixed
// position row 5, column 20, a plain link to NEXT) and the window NEXT (2 rows by 4 columns, one placed link
// to INTRO, and a mask that lets its last cell show the screen through).
std::string first_layout_file() {
  // The sizes come first, then height at offset 6, width at 7, row at 8, column at 9 and the link
  // byte at 10; the links, picture and mask follow. The damage test patches windows by these
  // offsets, so the two must change together.
  std::string intro;
  {
    std::string picture;
    for (char c : std::string("Hello"))
      picture += std::string{c, '\x1F'};
    // A run is 0xFF, character, attribute, count. The three parts must fill the window exactly: 5
    // + 5 + 20 = 30 cells, which is 3 rows by 10 columns, from only 18 coded bytes. The explicit
    // length on such literals keeps zero bytes, where a plain C string would end.
    picture += std::string("\xFF \x1F\x05", 4);  // 5 blanks
    picture += std::string("\xFF-\x1E\x14", 4);  // 20 dashes, yellow on blue: rows 2 and 3
    put16(intro, static_cast<unsigned>(picture.size()));
    put16(intro, 0);
    put16(intro, 0);
    intro += static_cast<char>(3);
    intro += static_cast<char>(10);
    // The high bit marks the position as fixed and the rest is the row, so 0x85 reads back as
    // fixed at row 5. NEXT stores 0 here and comes back as not fixed.
    intro += static_cast<char>(0x80 | 5);
    intro += static_cast<char>(20);
    intro += static_cast<char>(1);  // one plain link
    intro += std::string("\x00 ", 2) + name8("NEXT");
    intro += picture;
  }
  std::string next;
  {
    std::string picture = std::string("\xFFX\x4F\x04", 4) + std::string("ab\x4Fz\x4F \x4F", 6) +
                          std::string("\xFF\xFF\x4F\x01", 4);  // a 0xFF character is coded as a run of 1
    // The mask is coded like the picture, two bytes for a cell: a run of 7 zero cells, then one
    // cell with 0x20, which is the eighth, at row 2, column 4.
    std::string mask = std::string("\xFF\x00\x00\x07", 4) + std::string("\x20\x00", 2);
    put16(next, static_cast<unsigned>(picture.size()));
    put16(next, static_cast<unsigned>(mask.size()));
    put16(next, 0);
    next += static_cast<char>(2);
    next += static_cast<char>(4);
    next += static_cast<char>(0);
    next += static_cast<char>(0);
    next += static_cast<char>(2);  // one placed link
    // In order: row 1, column 1, length 4, highlight 0x4E, colour mode 1, letter N, then the
    // target. The target is in lower case on purpose: the reader must hand it back as "INTRO   ".
    next += std::string("\x01\x01\x04\x4E\x01N", 6) + name8("intro");
    next += picture + mask;
  }
  std::string file;
  put16(file, kHelpSignatureFirst);
  // Holds the place of the index position, which is known only once both windows are in. It keeps
  // the header at 6 bytes, so that INTRO starts at 6.
  put32(file, 0);
  std::uint32_t intro_at = static_cast<std::uint32_t>(file.size());
  file += intro;
  std::uint32_t next_at = static_cast<std::uint32_t>(file.size());
  file += next;
  std::uint32_t index_at = static_cast<std::uint32_t>(file.size());
  // An index entry is 12 bytes: the padded name and the window's position from the start of the
  // file.
  file += name8("INTRO");
  put32(file, intro_at);
  file += name8("NEXT");
  put32(file, next_at);
  std::string head;
  put32(head, index_at);
  // Four bytes replace four, so the positions already stored in the index stay right.
  file.replace(2, 4, head);
  return file;
}

class HelpFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  platform::PosixFileSystem fs;
};

TEST(HelpWindowName, CutUpperCasedAndPadded) {
  EXPECT_EQ(help_window_name("updann"), "UPDANN  ");
  EXPECT_EQ(help_window_name("UPDANN"), "UPDANN  ");
  EXPECT_EQ(help_window_name("updannouncer"), "UPDANNOU");
  EXPECT_EQ(help_window_name(""), "        ");
}

TEST(HelpDecoding, FirstLayoutRunsOfCells) {
  // The literals are split because a hex escape takes in every hex digit after it: unsplit, the
  // "a" would become part of \xFF and the "bc" part of \x03.
  EXPECT_EQ(decode_first_layout(std::string("\xFF"
                                            "a\x07\x03"
                                            "bc",
                                            6),
                                100),
            std::string("a\x07"
                        "a\x07"
                        "a\x07"
                        "bc"));
  // The limit counts decoded bytes, not cells: a run of 3 cells would give 6 bytes, and a limit of
  // 4 keeps two cells. Reaching the limit is no failure, unlike a run cut short.
  EXPECT_EQ(decode_first_layout(std::string("\xFF"
                                            "a\x07\x03",
                                            4),
                                4),
            std::string("a\x07"
                        "a\x07"));
  EXPECT_FALSE(decode_first_layout(std::string("\xFF"
                                               "a\x07",
                                               3),
                                   100));       // a run cut short
  EXPECT_FALSE(decode_first_layout("b", 100));  // half a cell
}

TEST(HelpDecoding, SecondLayoutRunsOfBytes) {
  // Here a run is zero, byte, count, and other bytes stand for themselves. A zero byte must
  // therefore be coded as a run itself, as the next case shows.
  EXPECT_EQ(decode_second_layout(std::string("x\x00y\x04z", 5), 100), "xyyyyz");
  EXPECT_EQ(decode_second_layout(std::string("\x00\x00\x02", 3), 100), std::string(2, '\0'));
  // The count 0xFF asks for 255 bytes, but the output stops at the limit of 10.
  EXPECT_EQ(decode_second_layout(std::string("\x00q\xFF", 3), 10), std::string(10, 'q'));
  EXPECT_FALSE(decode_second_layout(std::string("\x00q", 2), 100));
}

TEST_F(HelpFileTest, ReadsAHandMadeFileOfTheFirstLayout) {
  write_file(dir.file("QL.HLP"), first_layout_file());
  HelpFile help;
  ASSERT_EQ(help.load(fs, dir.file("QL.HLP")), HelpFile::Status::kOk);
  EXPECT_EQ(help.layout(), HelpLayout::kFirst);
  ASSERT_EQ(help.index().size(), 2u);
  EXPECT_TRUE(help.find("intro"));
  EXPECT_TRUE(help.find("NEXT"));
  EXPECT_FALSE(help.find("OTHER"));

  HelpWindow intro;
  ASSERT_EQ(help.read_window(fs, "intro", intro), HelpFile::Read::kOk);
  EXPECT_EQ(intro.name, "INTRO   ");
  EXPECT_EQ(intro.height, 3);
  EXPECT_EQ(intro.width, 10);
  EXPECT_TRUE(intro.fixed);
  EXPECT_EQ(intro.top, 5);
  EXPECT_EQ(intro.left, 20);
  EXPECT_TRUE(intro.plain_link);
  ASSERT_EQ(intro.links.size(), 1u);
  EXPECT_EQ(intro.links[0].target, "NEXT    ");
  EXPECT_FALSE(intro.has_placed_links());
  EXPECT_EQ(intro.cell(1, 1).ch, 'H');
  EXPECT_EQ(intro.cell(1, 5).ch, 'o');
  // Cells are counted from 1. Column 10 is the last blank of the first run and cell (3, 10) the
  // last dash of the second, so a wrong run length would show here.
  EXPECT_EQ(intro.cell(1, 10).ch, ' ');
  EXPECT_EQ(intro.cell(1, 10).attr, 0x1F);
  EXPECT_EQ(intro.cell(3, 10).ch, '-');
  EXPECT_EQ(intro.cell(3, 10).attr, 0x1E);

  HelpWindow next;
  ASSERT_EQ(help.read_window(fs, "NEXT", next), HelpFile::Read::kOk);
  EXPECT_FALSE(next.fixed);
  ASSERT_TRUE(next.has_placed_links());
  const HelpLink& link = next.links[0];
  EXPECT_EQ(link.row, 1);
  EXPECT_EQ(link.col, 1);
  EXPECT_EQ(link.length, 4);
  EXPECT_EQ(link.highlight, 0x4E);
  EXPECT_EQ(link.colour_mode, 1);
  EXPECT_EQ(link.letter, 'N');
  EXPECT_EQ(link.target, "INTRO   ");
  EXPECT_EQ(next.cell(2, 1).ch, 'a');
  EXPECT_EQ(next.cell(2, 4).ch, 0xFF);
  EXPECT_EQ(next.cell(2, 3).mask, 0);
  EXPECT_EQ(next.cell(2, 4).mask, kMaskSeeThrough);
}

TEST_F(HelpFileTest, RefusesWhatIsNoHelpFile) {
  HelpFile help;
  EXPECT_EQ(help.load(fs, dir.file("MISSING.HLP")), HelpFile::Status::kNotFound);

  std::string bad_signature = first_layout_file();
  bad_signature[0] = 'M';
  write_file(dir.file("BAD.HLP"), bad_signature);
  EXPECT_EQ(help.load(fs, dir.file("BAD.HLP")), HelpFile::Status::kNotHelpFile);

  std::string early_index = first_layout_file();
  // Position 5, low byte first, lies inside the 6-byte header, where no index can start.
  early_index.replace(2, 4, std::string("\x05\x00\x00\x00", 4));
  write_file(dir.file("EARLY.HLP"), early_index);
  EXPECT_EQ(help.load(fs, dir.file("EARLY.HLP")), HelpFile::Status::kNotHelpFile);

  // The signature alone, with the index position missing.
  write_file(dir.file("SHORT.HLP"), std::string("\xE0\x49", 2));
  EXPECT_EQ(help.load(fs, dir.file("SHORT.HLP")), HelpFile::Status::kNotHelpFile);

  // An index right after the header is a help file without windows.
  write_file(dir.file("EMPTY.HLP"), std::string("\xE0\x49\x06\x00\x00\x00", 6));
  EXPECT_EQ(help.load(fs, dir.file("EMPTY.HLP")), HelpFile::Status::kOk);
  EXPECT_TRUE(help.index().empty());
}

TEST_F(HelpFileTest, DamagedWindowsAreToldApart) {
  std::string file = first_layout_file();
  write_file(dir.file("QL.HLP"), file);
  HelpFile help;
  ASSERT_EQ(help.load(fs, dir.file("QL.HLP")), HelpFile::Status::kOk);
  std::uint32_t intro_at = *help.find("INTRO");

  struct Case {
    const char* what;
    std::size_t offset;
    char value;
  };
  // Each case changes one byte of INTRO's header. Offsets 0 and 1 are the low and high byte of the
  // picture size, 18: 0x7F in the high byte makes it 32530, far past the end of the file, and 10
  // in the low byte leaves only "Hello", 5 cells of the 30 needed.
  const Case cases[] = {
      {"height 0", 6, 0},
      {"width beyond the screen", 7, 81},
      {"picture larger than the file", 1, 0x7F},
      {"picture shorter than the window", 0, 10},
  };
  for (const Case& c : cases) {
    // Starts from the intact bytes again, so that damage does not add up between cases. The index
    // is not loaded again; read_window has to notice the damage by itself.
    std::string damaged = file;
    damaged[intro_at + c.offset] = c.value;
    write_file(dir.file("QL.HLP"), damaged);
    HelpWindow w;
    EXPECT_EQ(help.read_window(fs, "INTRO", w), HelpFile::Read::kDamaged) << c.what;
  }
  HelpWindow w;
  EXPECT_EQ(help.read_window(fs, "ELSE", w), HelpFile::Read::kNoWindow);
  // Must come after the other reads, which need the file. INTRO is still in the loaded index, so
  // the answer is that the file cannot be opened, not that the window is missing.
  std::filesystem::remove(dir.file("QL.HLP"));
  EXPECT_EQ(help.read_window(fs, "INTRO", w), HelpFile::Read::kCannotOpen);
}

TEST(HelpSearchTest, CurrentFolderThenPathThenShareFolder) {
  HelpSearch s{"/usr/bin::/opt/quillard/", "/usr/share/quillard"};
  // The empty entry between the two colons is skipped, and the slash that ends a folder is not
  // doubled.
  EXPECT_EQ(s.candidates("QL"), (std::vector<std::string>{"QL.HLP", "/usr/bin/QL.HLP", "/opt/quillard/QL.HLP",
                                                          "/usr/share/quillard/QL.HLP"}));
  // A name with a folder in it is taken as it stands and not looked for along the path.
  EXPECT_EQ(s.candidates("./help/QL.HLP"), (std::vector<std::string>{"./help/QL.HLP"}));
  EXPECT_EQ(help_file_name("QL.HLP"), "QL.HLP");
  // The dot in the folder's name does not count as an extension, so .HLP is still added.
  EXPECT_EQ(help_file_name("dir.d/QL"), "dir.d/QL.HLP");
  HelpSearch none{"", ""};
  EXPECT_EQ(none.candidates("QL.HLP"), (std::vector<std::string>{"QL.HLP"}));
}

// The help file the build makes from help/: every window the program's screens and fields name, a window for
// each halt code the program can raise, links only to windows that exist, and every window on the screen.
TEST(CompiledHelpFile, HoldsEveryWindowTheProgramNames) {
  platform::PosixFileSystem fs;
  HelpFile help;
  ASSERT_EQ(help.load(fs, testing::binary_dir() + "/QL.HLP"), HelpFile::Status::kOk);
  EXPECT_EQ(help.layout(), HelpLayout::kSecond);
  const char* named[] = {
      "CLIENT",   "FMCART",   "AMCART",   "LENGTH", "COOP",    "START", "STOP", "UPDANN", "NAME", "SALESPIC",
      "UPDACCEX", "UPDANNOU", "ACCEXBRO", "SINGLE", "GET_CLT", "1000",  "999",  "2",      "3",    "4",
      "5",        "8",        "15",       "27",     "36",      "37",    "38",   "42",     "45",   "46",
      "47",       "51",       "58",       "59",     "60",      "62",    "63",   "64",     "66"};
  for (const char* name : named)
    EXPECT_TRUE(help.find(name)) << name;

  std::set<std::string> names;
  // The names are kept with their padding, the form in which link targets are read, so the two can
  // be compared directly below.
  for (const HelpFile::IndexEntry& e : help.index())
    names.insert(std::string(e.name.data(), e.name.size()));
  for (const std::string& name : names) {
    HelpWindow w;
    ASSERT_EQ(help.read_window(fs, name, w), HelpFile::Read::kOk) << name;
    // Only fixed windows carry their own place. The last row is top + height - 1: 3 rows from row
    // 23 end on row 25 and just fit.
    if (w.fixed) {
      EXPECT_LE(w.top + w.height - 1, 25) << name;
      EXPECT_LE(w.left + w.width - 1, 80) << name;
    }
    // RETURN is accepted without a window of that name, because it is the target that leaves help.
    for (const HelpLink& link : w.links)
      EXPECT_TRUE(link.target == "RETURN  " || names.count(link.target) == 1)
          << name << " -> " << link.target;
  }
}

}  // namespace
}  // namespace quillard::screen
