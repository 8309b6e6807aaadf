/*
 * Checks the CSV text and character set conversion behind the admin commands. Writing goes through
 * csv_field and csv_row, and the expected strings fix the exact bytes. Reading goes through
 * CsvReader, which the tests drive by way of read_all and judge by each row's fields, starting
 * line and error text. A round trip then feeds written rows back to the reader, so quoting and
 * parsing have to agree. The last two tests convert between code page 437 and UTF-8, including
 * input that has to be refused.
 */
#include "admin/csv.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quillard::admin {
namespace {

// A comma, a quote, a carriage return or a line feed forces quotes; spaces at the ends do not.
// Inner quotes are doubled, so a field of one quote is written as four: opening, two for the
// quote, closing.
TEST(AdminCsv, FieldsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"", ""},
      {"WKRP", "WKRP"},
      {" leading and trailing ", " leading and trailing "},
      {"Smith, Jones", "\"Smith, Jones\""},
      {"the \"best\" spot", "\"the \"\"best\"\" spot\""},
      {"\"", "\"\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lone\nline feed", "\"lone\nline feed\""},
      {"lone\rreturn", "\"lone\rreturn\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(csv_field(c.text), c.written) << c.text;
  EXPECT_EQ(csv_row({"a", "b,c", ""}), "a,\"b,c\",\r\n");
  // A lone empty field needs its quotes: a bare line end would be a blank line, which the reader
  // skips. With two fields the comma already shows the row.
  EXPECT_EQ(csv_row({""}), "\"\"\r\n");
  EXPECT_EQ(csv_row({"", ""}), ",\r\n");
}

std::vector<CsvRow> read_all(const std::string& text) {
  std::istringstream in(text);
  CsvReader reader(in);
  std::vector<CsvRow> rows;
  // One row object serves every call, so next() has to replace the fields and error of the row
  // before it.
  CsvRow row;
  while (reader.next(row))
    rows.push_back(row);
  return rows;
}

TEST(AdminCsv, ReaderTakesEveryLineEndAndCountsLines) {
  struct Case {
    // A leading UTF-8 byte order mark is dropped, but its first two bytes alone stay as data.
    std::string input;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> lines;
  } cases[] = {
      {"", {}, {}},
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"a\rb\r", {{"a"}, {"b"}}, {1, 2}},
      {"\xEF\xBB\xBF"
       "A,B\r\n",
       {{"A", "B"}},
       {1}},
      {"\xEF\xBB", {{"\xEF\xBB"}}, {1}},
      {"a\r\n\r\n\nb\r\n", {{"a"}, {"b"}}, {1, 4}},
      {"\"x\r\ny\",z\r\nnext\r\n", {{"x\r\ny", "z"}, {"next"}}, {1, 3}},
      {"\"say \"\"hi\"\"\",\"\"\r\n", {{"say \"hi\"", ""}}, {1}},
      {",,\r\n", {{"", "", ""}}, {1}},
      {"\"\"\r\n", {{""}}, {1}},
  };
  for (const Case& c : cases) {
    std::vector<CsvRow> rows = read_all(c.input);
    // Stops the test on a mismatch, because the loop below indexes the expected rows by the number
    // read.
    ASSERT_EQ(rows.size(), c.rows.size()) << c.input;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].fields, c.rows[i]) << c.input;
      EXPECT_EQ(rows[i].line, c.lines[i]) << c.input;
      EXPECT_EQ(rows[i].error, "") << c.input;
    }
  }
}

TEST(AdminCsv, ReaderNamesBadQuotingAndGoesOn) {
  std::vector<CsvRow> rows = read_all("ok\r\n\"closed\"junk,b\r\nnext\r\n\"never closed,\r\nmore\r\n");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].error, "");
  EXPECT_EQ(rows[1].line, 2u);
  EXPECT_EQ(rows[1].error, "field 1 has text after its closing quote");
  // A row with an error is still split at its commas, giving two fields here.
  EXPECT_EQ(rows[1].fields.size(), 2u);
  EXPECT_EQ(rows[2].fields, std::vector<std::string>{"next"});
  EXPECT_EQ(rows[2].error, "");
  // An opening quote that is never closed takes the rest of the input.
  EXPECT_EQ(rows[3].line, 4u);
  EXPECT_EQ(rows[3].error, "the quoted field 1 has no closing quote");
  EXPECT_EQ(rows[3].fields, std::vector<std::string>{"never closed,\r\nmore\r\n"});

  // A quote inside a field that is not quoted: the row is refused, the rows after it are read.
  rows = read_all("a\"b,c\r\nx,y\"\r\nok,\"\"\"fine\"\"\"\r\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].error, "field 1 has a quote but is not in quotes");
  EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"a\"b", "c"}));
  EXPECT_EQ(rows[1].error, "field 2 has a quote but is not in quotes");
  EXPECT_EQ(rows[2].error, "");
  EXPECT_EQ(rows[2].fields, (std::vector<std::string>{"ok", "\"fine\""}));
}

TEST(AdminCsv, RowsWrittenAreReadBack) {
  // The lone empty field would vanish if written as a blank line, and the mixed line ends inside
  // quotes must return byte for byte.
  std::vector<std::vector<std::string>> rows = {
      {"COP:CLIENT", "MEMO"}, {"A, B & \"C\"", "line one\r\nline two\n\rthree"}, {""}, {"", ""}, {"x", ","}};
  std::string text;
  for (const auto& r : rows)
    text += csv_row(r);
  std::vector<CsvRow> back = read_all(text);
  ASSERT_EQ(back.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(back[i].fields, rows[i]);
}

TEST(AdminCsv, EveryByteOfTheCodePageComesBackFromUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  std::string utf8 = cp437_text_to_utf8(all);
  std::string back, error;
  ASSERT_TRUE(utf8_text_to_cp437(utf8, back, error)) << error;
  // Equality needs a distinct character for each of the 256 bytes, control codes included.
  EXPECT_EQ(back, all);
  // Each character of the upper half is one UTF-8 character that is not ASCII.
  for (int b = 128; b < 256; ++b) {
    std::string one = cp437_text_to_utf8(std::string(1, static_cast<char>(b)));
    EXPECT_GE(one.size(), 2u) << b;
    // The cast matters where char is signed, since a lead byte would otherwise compare as
    // negative.
    EXPECT_GE(static_cast<unsigned char>(one[0]), 0xC0u) << b;
  }
}

TEST(AdminCsv, Utf8TextAsTheCodePage) {
  struct Case {
    // Some literals are split because a hex escape swallows following hex digits: the a of "ana"
    // would join \xB1.
    std::string utf8;
    bool taken;
    std::string stored_or_error;
  } cases[] = {
      {"Zo\xC3\xAB", true, "Zo\x89"},  // e with diaeresis
      {"Ma\xC3\xB1"
       "ana",
       true,
       "Ma\xA4"
       "ana"},                                   // n with tilde
      {"\xC3\xA9t\xC3\xA9", true, "\x82t\x82"},  // e acute
      {"\xC2\xA0", true, "\xFF"},                // no-break space
      {"\xCE\xB2", true, "\xE1"},                // Greek beta, the sharp s
      {"\xE4\xB8\xAD", false, "the character U+4E2D is not in the PC character set"},
      {"\xF0\x9F\x8E\x99", false, "the character U+1F399 is not in the PC character set"},
      {"caf\xE9", false, "not UTF-8 text"},   // Latin-1, not UTF-8
      {"\xC0\xAF", false, "not UTF-8 text"},  // an overlong slash
      {"\xC3", false, "not UTF-8 text"},
      {"\xED\xA0\x80", false, "not UTF-8 text"},  // a surrogate
  };
  for (const Case& c : cases) {
    std::string out, error;
    bool taken = utf8_text_to_cp437(c.utf8, out, error);
    EXPECT_EQ(taken, c.taken) << c.utf8;
    EXPECT_EQ(taken ? out : error, c.stored_or_error) << c.utf8;
  }
}

}  // namespace
}  // namespace quillard::admin
