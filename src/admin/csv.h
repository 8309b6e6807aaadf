#pragma once

// CSV for the admin export and import (RFC 4180): fields separated by commas, rows ended by CR LF, a field
// that holds a comma, a quote, CR or LF written in quotes with its quotes doubled. On input LF and lone CR
// end a row too, and a UTF-8 byte-order mark before the first row is passed over.
//
// The files keep their text in code page 437; the CSV text is UTF-8, so that a spreadsheet shows the accented
// letters of a client's name as the program does.

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace quillard::admin {

// Code page 437 text as UTF-8: bytes below 128 stay as they are (control codes included, so nothing is lost),
// the others become the characters the PC shows for them (255 the no-break space).
std::string cp437_text_to_utf8(std::string_view text);

// UTF-8 text as code page 437, the exact reverse of cp437_text_to_utf8, taking a few look-alike characters as
// well. False, with the reason in `error`, for text that is not UTF-8 or holds a character the code page
// lacks.
bool utf8_text_to_cp437(std::string_view text, std::string& out, std::string& error);

// One field as it is written in a row.
std::string csv_field(std::string_view text);

// A whole row with its CR LF. A row of a single empty field is written as "" so that it is not an empty line,
// which a reader passes over.
std::string csv_row(const std::vector<std::string>& fields);

struct CsvRow {
  std::size_t line = 0;  // the line of the input on which the row begins, from 1
  std::vector<std::string> fields;
  std::string error;  // what is wrong with the row's quoting; empty when it was read cleanly
};

// Reads rows one at a time, so that the input can be as long as it likes.
class CsvReader {
 public:
  explicit CsvReader(std::istream& in) : in_(*in.rdbuf()) {}

  // The next row; false at the end of the input. Empty lines are passed over.
  bool next(CsvRow& row);

 private:
  int get();
  int peek();
  // Counts a line end at `c` (LF, or a CR that is not followed by LF).
  void count_line(int c);
  // A UTF-8 byte-order mark at the very start, as spreadsheets write before UTF-8 text.
  void skip_byte_order_mark();
  // Past the line ends before a row; false at the end of the input.
  bool skip_empty_lines();
  // A field in quotes, from its opening quote; false, with the row's error, when the input ends before the
  // closing quote.
  bool read_quoted(CsvRow& row, std::string& field);
  // Past anything between a closing quote and the end of its field, which makes the row's error.
  void skip_after_closing_quote(CsvRow& row);
  // A field not in quotes, to the comma or line end after it.
  void read_plain(CsvRow& row, std::string& field);

  std::streambuf& in_;
  std::string pushed_back_;  // read ahead and given back, the next character last
  std::size_t line_ = 1;
  bool started_ = false;
};

}  // namespace quillard::admin
