/*
 * Converts text between code page 437 and UTF-8, and writes and reads CSV rows. CsvReader takes
 * its bytes one at a time through get and peek, and next builds a row from them field by field. A
 * malformed row still comes back as a row, with `error` set, so the caller has to look at that
 * before using the fields; false means the input is at its end.
 */
#include "admin/csv.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/cp437.h"

namespace quillard::admin {

namespace {

// The character code page 437 shows for byte 255; the platform's table draws it as a blank.
constexpr char32_t kNoBreakSpace = U'\u00A0';
constexpr std::uint8_t kCp437NoBreakSpace = 0xFF;

// Byte 255 is caught before the table: as a blank it would come back from UTF-8 as byte 32, not
// 255.
char32_t shown_as(std::uint8_t ch) {
  if (ch == kCp437NoBreakSpace) return kNoBreakSpace;
  return platform::cp437_to_unicode(ch);
}

std::string code_point(char32_t c) {
  char b[16];
  std::snprintf(b, sizeof b, "U+%04X", static_cast<unsigned>(c));
  return b;
}

}  // namespace

std::string cp437_text_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto byte = static_cast<std::uint8_t>(ch);
    if (byte < 0x80) {
      out += ch;
    } else {
      platform::append_utf8(out, shown_as(byte));
    }
  }
  return out;
}

// The loop has no step of its own: decode_utf8 moves `at` on. On failure `out` keeps what was
// converted before the bad character.
bool utf8_text_to_cp437(std::string_view text, std::string& out, std::string& error) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::optional<char32_t> c = platform::decode_utf8(text, at);
    if (!c) {
      error = "not UTF-8 text";
      return false;
    }
    if (*c < 0x80) {
      out += static_cast<char>(*c);
    } else if (*c == kNoBreakSpace) {
      out += static_cast<char>(kCp437NoBreakSpace);
    } else if (std::optional<std::uint8_t> byte = platform::unicode_to_cp437(*c)) {
      out += static_cast<char>(*byte);
    } else {
      error = "the character " + code_point(*c) + " is not in the PC character set";
      return false;
    }
  }
  return true;
}

// Inner quotes are doubled: 5" disc becomes "5"" disc".
std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string csv_row(const std::vector<std::string>& fields) {
  // Written bare, a single empty field would be an empty line, which skip_empty_lines drops on
  // reading.
  if (fields.size() == 1 && fields[0].empty()) return "\"\"\r\n";
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csv_field(fields[i]);
  }
  return out + "\r\n";
}

namespace {

constexpr int kEnd = std::char_traits<char>::eof();

bool ends_field(int c) {
  return c == ',' || c == '\r' || c == '\n' || c == kEnd;
}

// Counts from 1 and holds only while the current field is not yet in row.fields.
std::string field_number(const CsvRow& row) {
  return std::to_string(row.fields.size() + 1);
}

}  // namespace

int CsvReader::get() {
  if (!pushed_back_.empty()) {
    // The cast keeps byte 255 from turning negative and passing for kEnd.
    int c = static_cast<unsigned char>(pushed_back_.back());
    pushed_back_.pop_back();
    return c;
  }
  return in_.sbumpc();
}

int CsvReader::peek() {
  if (!pushed_back_.empty()) return static_cast<unsigned char>(pushed_back_.back());
  return in_.sgetc();
}

// Call it after `c` has been taken, as it peeks at what follows: in CR LF only the LF counts, a
// lone CR counts itself.
void CsvReader::count_line(int c) {
  if (c == '\n' || (c == '\r' && peek() != '\n')) ++line_;
}

void CsvReader::skip_byte_order_mark() {
  std::string first;
  while (first.size() < 3 && peek() != kEnd)
    first += static_cast<char>(get());
  // Stored in reverse because get takes from the back.
  if (first != "\xEF\xBB\xBF") pushed_back_.assign(first.rbegin(), first.rend());
}

bool CsvReader::skip_empty_lines() {
  for (;;) {
    int c = peek();
    if (c == kEnd) return false;
    if (c != '\r' && c != '\n') return true;
    get();
    count_line(c);
  }
}

bool CsvReader::read_quoted(CsvRow& row, std::string& field) {
  get();  // the opening quote
  for (int c = get(); c != kEnd; c = get()) {
    if (c == '"') {
      // A second quote stands for one in the text, so "a""b" reads as a"b; anything else means the
      // field is closed.
      if (peek() != '"') {
        skip_after_closing_quote(row);
        return true;
      }
      get();
    } else {
      count_line(c);
    }
    field += static_cast<char>(c);
  }
  row.error = "the quoted field " + field_number(row) + " has no closing quote";
  return false;
}

void CsvReader::skip_after_closing_quote(CsvRow& row) {
  if (ends_field(peek())) return;
  if (row.error.empty()) row.error = "field " + field_number(row) + " has text after its closing quote";
  // The comma or line end stays unread, for next to decide on.
  while (!ends_field(peek()))
    get();
}

void CsvReader::read_plain(CsvRow& row, std::string& field) {
  for (int c = peek(); !ends_field(c); c = peek()) {
    // A quote belongs only in a quoted field: a row that has one elsewhere was not written as CSV, and
    // what its fields hold cannot be told.
    if (c == '"' && row.error.empty())
      row.error = "field " + field_number(row) + " has a quote but is not in quotes";
    field += static_cast<char>(get());
  }
}

bool CsvReader::next(CsvRow& row) {
  if (!started_) {
    started_ = true;
    skip_byte_order_mark();
  }
  row = CsvRow{};
  if (!skip_empty_lines()) return false;
  // Taken before the fields, since a quoted one can run over several lines.
  row.line = line_;
  for (;;) {
    std::string field;
    if (peek() == '"') {
      if (!read_quoted(row, field)) {
        row.fields.push_back(std::move(field));
        return true;  // the rest of the input was the field
      }
    } else {
      read_plain(row, field);
    }
    row.fields.push_back(std::move(field));
    int c = get();
    // Another field always follows a comma, so "a," gives two, the second empty.
    if (c == ',') continue;
    if (c != kEnd) {
      count_line(c);
      if (c == '\r' && peek() == '\n') count_line(get());
    }
    return true;
  }
}

}  // namespace quillard::admin
