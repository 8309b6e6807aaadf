/*
 * Checks the conversion between column text and the bytes of a stored record or memo, in both
 * directions, with the messages that go with it. date_value, read_field and read_memo take text
 * in; date_text, field_text and memo_text give it back. The two directions treat bad data
 * differently: reading refuses the text, sets an error and leaves the buffer as it was, while
 * writing still gives a text and puts a remark in a note. Records start from blank_record and
 * memos from 1200 blanks, so a changed byte shows up in a plain comparison.
 */
#include "admin/fields.h"

#include <gtest/gtest.h>

#include <cstring>

#include "storage/bytes.h"
#include "values/dates.h"

namespace quillard::admin {
namespace {

// Finds a declared field by its exact name, prefix included. The declaration gives the position
// and width with which the tests reach into a record. A name that is not declared throws, so a
// misspelt case stops its test instead of looking at the wrong bytes.
const storage::FieldDecl& field(const storage::FileDecl& file, std::string_view name) {
  for (const storage::FieldDecl& f : file.fields) {
    if (f.name == name) return f;
  }
  throw std::runtime_error("no field " + std::string(name));
}

// Day numbers count from 4 for 01/01/1801, and 0 means no date. So 01/01/1900 lies 99 years of 365
// days and 24 leap days later: 36135 + 24 + 4 = 36163. A refused text gives -1, which keeps it
// apart from the 0 of a blank one. Both ends of the range are tried, each with the day just
// outside it.
TEST(AdminFields, DatesAsMonthDayYear) {
  EXPECT_EQ(date_text(0), "");
  EXPECT_EQ(date_text(4), "01/01/1801");
  EXPECT_EQ(date_text(72746), "02/29/2000");
  EXPECT_EQ(date_text(109211), "12/31/2099");
  struct Case {
    std::string text;
    std::int32_t day;
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"01/01/1801", 4},
      {"1/1/1801", 4},
      {" 2/29/2000 ", 72746},
      {"12/31/2099", 109211},
      {"01/01/1900", 36163},
      {"2/29/1900", -1},  // 1900 has no 29 February
      {"13/01/1991", -1},
      {"0/10/1991", -1},
      {"04/31/1991", -1},
      {"12/31/1800", -1},
      {"01/01/2100", -1},
      {"1/2/91", -1},  // four digits of year
      {"1/2/0091", -1},
      {"001/2/1991", -1},
      {"1-2-1991", -1},
      {"1/2/1991x", -1},
      {"1/2", -1},
      {"10/21/1991/", -1},
      {"+1/2/1991", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(date_value(c.text), c.day) << c.text;
}

TEST(AdminFields, ColumnsAreTheDeclaredFieldsAndTheMemo) {
  std::vector<Column> copy = columns_of(storage::kCopyFile);
  // An ASSERT, because front, back and the index 18 below are undefined on a shorter vector. The
  // 20 columns are 19 declared fields and the memo.
  ASSERT_EQ(copy.size(), 20u);
  EXPECT_EQ(copy.front().name, "COP:ALL");
  EXPECT_EQ(copy[18].name, "COP:CASSETTE");
  EXPECT_EQ(copy.back().name, "MEMO");
  // The memo column has no field declaration behind it, so code that walks the columns must test
  // this pointer before using it.
  EXPECT_EQ(copy.back().field, nullptr);
  std::vector<Column> station = columns_of(storage::kStationFile);
  ASSERT_EQ(station.size(), 6u);
  EXPECT_EQ(station.back().name, "STA:PHONE");
}

// Numbers are stored two decimal digits to a byte with the sign in the first half-byte: 130 in 3
// digits is 01 30, and -7 is 80 07. Minus zero is stored as 00 00. The limit counts the digits of
// the value, so 000999 fits and 1000 does not. Dates take four bytes, lowest first: 10/21/1991 is
// day 69693, hex 1103D, stored as 3D 10 01 00.
TEST(AdminFields, ColumnTextIntoTheRecord) {
  struct Case {
    const storage::FileDecl* file;
    std::string field;
    // Given in UTF-8 but measured in characters: five é are ten bytes here, yet fill the five
    // bytes of COP:CUT exactly.
    std::string text;
    // Empty can stand for a refusal because a text that is taken fills the whole field, with
    // blanks or zeros where it is short.
    std::vector<unsigned char> stored;  // empty: refused
    std::string error;
  } cases[] = {
      {&storage::kCopyFile, "COP:AMCARTNUM", "130", {0x01, 0x30}, ""},
      {&storage::kCopyFile, "COP:AMCARTNUM", " 7 ", {0x00, 0x07}, ""},
      {&storage::kCopyFile, "COP:AMCARTNUM", "-7", {0x80, 0x07}, ""},
      {&storage::kCopyFile, "COP:AMCARTNUM", "+999", {0x09, 0x99}, ""},
      {&storage::kCopyFile, "COP:AMCARTNUM", "000999", {0x09, 0x99}, ""},
      {&storage::kCopyFile, "COP:AMCARTNUM", "", {0x00, 0x00}, ""},
      {&storage::kCopyFile, "COP:AMCARTNUM", "-0", {0x00, 0x00}, ""},
      {&storage::kCopyFile, "COP:AMCARTNUM", "1000", {}, "COP:AMCARTNUM: \"1000\" does not fit in 3 digits"},
      {&storage::kCopyFile, "COP:AMCARTNUM", "12.5", {}, "COP:AMCARTNUM: \"12.5\" is not a whole number"},
      {&storage::kCopyFile, "COP:AMCARTNUM", "12.0", {}, "COP:AMCARTNUM: \"12.0\" is not a whole number"},
      {&storage::kCopyFile, "COP:AMCARTNUM", "12a", {}, "COP:AMCARTNUM: \"12a\" is not a number"},
      {&storage::kCopyFile, "COP:AMCARTNUM", "-", {}, "COP:AMCARTNUM: \"-\" is not a number"},
      {&storage::kCopyFile, "COP:AMCARTNUM", "1 2", {}, "COP:AMCARTNUM: \"1 2\" is not a number"},
      {&storage::kCopyFile, "COP:LENGTH", "99999", {0x09, 0x99, 0x99}, ""},
      {&storage::kCopyFile, "COP:LENGTH", "130", {0x00, 0x01, 0x30}, ""},
      {&storage::kCopyFile, "COP:LENGTH", "100000", {}, "COP:LENGTH: \"100000\" does not fit in 5 digits"},
      {&storage::kCopyFile, "COP:START", "10/21/1991", {0x3D, 0x10, 0x01, 0x00}, ""},
      {&storage::kCopyFile, "COP:START", "", {0, 0, 0, 0}, ""},
      {&storage::kCopyFile,
       "COP:STOP",
       "2/30/1991",
       {},
       "COP:STOP: \"2/30/1991\" is not a date (mm/dd/yyyy)"},
      {&storage::kCopyFile, "COP:COOP", "Y", {'Y'}, ""},
      {&storage::kCopyFile, "COP:COOP", "", {' '}, ""},
      {&storage::kCopyFile,
       "COP:COOP",
       "YN",
       {},
       "COP:COOP: a text of 2 characters is longer than the field (1)"},
      {&storage::kCopyFile, "COP:CUT", "A\xC3\xA9", {'A', 0x82, ' ', ' ', ' '}, ""},
      {&storage::kCopyFile, "COP:CUT", " 12", {' ', '1', '2', ' ', ' '}, ""},
      {&storage::kCopyFile,
       "COP:CUT",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       {0x82, 0x82, 0x82, 0x82, 0x82},
       ""},
      {&storage::kCopyFile,
       "COP:CUT",
       "\xE2\x82\xAC",
       {},
       "COP:CUT: the character U+20AC is not in the PC character set"},
      {&storage::kStationFile,
       "STA:PHONE",
       "(606) 555-1212",
       {'(', '6', '0', '6', ')', ' ', '5', '5', '5', '-', '1', '2', '1', '2'},
       ""},
      {&storage::kStationFile,
       "STA:PHONE",
       "(606) 555-12123",
       {},
       "STA:PHONE: a text of 15 characters is longer than the field (14)"},
  };
  for (const Case& c : cases) {
    const storage::FieldDecl& f = field(*c.file, c.field);
    std::vector<unsigned char> record = blank_record(*c.file);
    std::string error;
    // read_field gets the start of the record, not of the field, and applies the field's position
    // itself.
    bool taken = read_field(f, c.text, record.data(), error);
    EXPECT_EQ(taken, !c.stored.empty()) << c.field << " " << c.text;
    if (taken) {
      // Comparing the full width checks the padding as well as the text.
      EXPECT_EQ(
          std::vector<unsigned char>(record.begin() + f.position, record.begin() + f.position + f.width),
          c.stored)
          << c.field << " " << c.text;
    } else {
      EXPECT_EQ(error, c.error);
      // The whole record is compared, so a conversion that fails halfway must not have stored its
      // first characters.
      EXPECT_EQ(record, blank_record(*c.file)) << "a refused text changes nothing";
    }
  }
}

TEST(AdminFields, RecordValuesAsColumnText) {
  std::vector<unsigned char> record = blank_record(storage::kCopyFile);
  std::string note;
  const storage::FieldDecl& start = field(storage::kCopyFile, "COP:START");
  const storage::FieldDecl& cart = field(storage::kCopyFile, "COP:AMCARTNUM");
  const storage::FieldDecl& client = field(storage::kCopyFile, "COP:CLIENT");
  // A blank record holds day 0, which gives an empty text. A number has no blank form and gives 0.
  EXPECT_EQ(field_text(start, record.data(), note), "");
  EXPECT_EQ(field_text(cart, record.data(), note), "0");
  EXPECT_EQ(field_text(client, record.data(), note), "");
  EXPECT_EQ(note, "");

  storage::put32(record.data() + start.position, 72746);
  record[cart.position] = 0x80;
  record[cart.position + 1] = 0x07;
  // These 14 bytes start with a blank that must be kept, while the blanks that fill the rest of
  // the field are dropped. Byte 82 hex is é in the PC character set and comes out as the UTF-8
  // pair C3 A9.
  std::memcpy(record.data() + client.position, " Caf\x82 du Monde", 14);
  EXPECT_EQ(field_text(start, record.data(), note), "02/29/2000");
  EXPECT_EQ(field_text(cart, record.data(), note), "-7");
  EXPECT_EQ(field_text(client, record.data(), note), " Caf\xC3\xA9 du Monde");
  EXPECT_EQ(note, "");

  // Values no copy of the program writes are named.
  storage::put32(record.data() + start.position, 3);
  // Day 3 lies between 0, no date, and 4, the first date, so the bare number is given and the
  // stored value is not lost.
  EXPECT_EQ(field_text(start, record.data(), note), "3");
  EXPECT_EQ(note, "COP:START holds 3, which is not a date");
  note.clear();
  // Hex A is not a decimal digit. Only the note is checked afterwards; the text given for such a
  // field is left open here.
  record[cart.position + 1] = 0xA1;
  field_text(cart, record.data(), note);
  EXPECT_EQ(note, "COP:AMCARTNUM holds bytes that are not a number");
}

TEST(AdminFields, Memo) {
  std::vector<char> memo(1200, ' ');
  std::string error, note;
  ASSERT_TRUE(read_memo("Say \"hello\", then \xC3\xA9", memo.data(), memo.size(), error));
  // The text has 20 UTF-8 bytes but 19 characters, since é becomes one byte. The next byte must
  // still be a blank.
  EXPECT_EQ(std::string(memo.data(), 19), "Say \"hello\", then \x82");
  EXPECT_EQ(memo[19], ' ');
  EXPECT_EQ(memo_text(memo.data(), memo.size(), note), "Say \"hello\", then \xC3\xA9");
  EXPECT_EQ(note, "");
  // 1200 characters fill the memo to its last byte, with no terminator. One more is refused, and
  // the x's stored here must then still be there.
  ASSERT_TRUE(read_memo(std::string(1200, 'x'), memo.data(), memo.size(), error));
  EXPECT_FALSE(read_memo(std::string(1201, 'x'), memo.data(), memo.size(), error));
  EXPECT_EQ(error, "MEMO: a text of 1201 characters is longer than the memo (1200)");
  EXPECT_EQ(memo_text(memo.data(), memo.size(), note), std::string(1200, 'x')) << "a refused memo changes nothing";
}

// What no station can type is refused: the control characters 0-31 and 127 in any text or memo (a line feed
// or an Esc in a client's name would go to the printer as a control code), and a COP:ALL that is not blank.
// Export writes such bytes as they are, and names them.
TEST(AdminFields, WhatNoStationCanTypeIsRefused) {
  struct Case {
    const char* field;  // null: the memo
    std::string text;
    std::string error;  // empty: taken
  };
  // Positions count from 1 and only the first offending character is named: the memo with a
  // carriage return at 9 and a line feed at 10 reports 9. The text with a zero byte is built with
  // its length, because a plain literal would end at the zero.
  const std::vector<Case> cases{
      {"COP:CLIENT", "Line\none", "COP:CLIENT: the control character 10 at character 5, which no station can type"},
      {"COP:CLIENT", "\x1B[31mRed", "COP:CLIENT: the control character 27 at character 1, which no station can type"},
      {"COP:CLIENT", std::string("A\0B", 3),
       "COP:CLIENT: the control character 0 at character 2, which no station can type"},
      {"COP:CLIENT", "Tab\tbed", "COP:CLIENT: the control character 9 at character 4, which no station can type"},
      {"COP:CLIENT", "Del\x7F", "COP:CLIENT: the control character 127 at character 4, which no station can type"},
      {"COP:CLIENT", "\x01", "COP:CLIENT: the control character 1 at character 1, which no station can type"},
      {"COP:CLIENT", "\x1F", "COP:CLIENT: the control character 31 at character 1, which no station can type"},
      {"COP:CLIENT", " ~ \xC3\xA9\xC2\xA0", ""},  // blank, tilde, 130 and 255 can be held
      {"STA:PHONE", "(606)\r555-1212", "STA:PHONE: the control character 13 at character 6, which no station can type"},
      {"COP:ALL", "X", "COP:ALL: \"X\" is not blank; the field is blank in every record"},
      {"COP:ALL", " ", ""},
      {"COP:ALL", "", ""},
      {nullptr, "Wake up!\r\nCall now.", "MEMO: the control character 13 at character 9, which no station can type"},
      {nullptr, std::string(1199, 'x') + "\x7F", "MEMO: the control character 127 at character 1200, which no station can type"},
      {nullptr, "Wake up! Call now.", ""},
  };
  for (const Case& c : cases) {
    std::string error;
    if (c.field == nullptr) {
      std::vector<char> memo(1200, ' ');
      bool taken = read_memo(c.text, memo.data(), memo.size(), error);
      EXPECT_EQ(taken, c.error.empty()) << c.text;
      if (!taken) {
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(memo, std::vector<char>(1200, ' ')) << "a refused memo changes nothing";
      }
      continue;
    }
    // The prefix of the field name picks the file; a name that does not start with STA is looked
    // up in the copy file.
    const storage::FileDecl& file =
        std::string(c.field).starts_with("STA") ? storage::kStationFile : storage::kCopyFile;
    std::vector<unsigned char> record = blank_record(file);
    bool taken = read_field(field(file, c.field), c.text, record.data(), error);
    EXPECT_EQ(taken, c.error.empty()) << c.field << " " << c.text;
    if (!taken) {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(record, blank_record(file)) << "a refused text changes nothing";
    }
  }

  // A file that holds them all the same (written by another program, or damaged) exports them as they are and
  // says so.
  std::vector<unsigned char> record = blank_record(storage::kCopyFile);
  const storage::FieldDecl& client = field(storage::kCopyFile, "COP:CLIENT");
  // Put straight into the record, because read_field would refuse the line feed.
  std::memcpy(record.data() + client.position, "A\nB", 3);
  std::string note;
  EXPECT_EQ(field_text(client, record.data(), note), "A\nB");
  EXPECT_EQ(note, "COP:CLIENT holds the control character 10 at character 2, which no station can type");
  note.clear();
  const storage::FieldDecl& all = field(storage::kCopyFile, "COP:ALL");
  record[all.position] = 'Z';
  EXPECT_EQ(field_text(all, record.data(), note), "Z");
  EXPECT_EQ(note, "COP:ALL is not blank, but no copy of the program sets it");
  note.clear();
  std::vector<char> memo(1200, ' ');
  memo[0] = '\x1B';
  // The escape comes back alone: the 1199 blanks after it are dropped as padding.
  EXPECT_EQ(memo_text(memo.data(), memo.size(), note), "\x1B");
  EXPECT_EQ(note, "MEMO holds the control character 27 at character 1, which no station can type");
}

}  // namespace
}  // namespace quillard::admin
