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
  if (fields.size() == 1 && fields[0].empty()) return "\"\"\r\n";
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csv_field(fields[i]);
  }
  return out + "\r\n";
}

int CsvReader::get() {
  if (!pushed_back_.empty()) {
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

void CsvReader::count_line(int c) {
  if (c == '\n' || (c == '\r' && peek() != '\n')) ++line_;
}

bool CsvReader::next(CsvRow& row) {
  constexpr int kEnd = std::char_traits<char>::eof();
  if (!started_) {
    started_ = true;
    // A byte-order mark, as spreadsheets write before UTF-8 text.
    std::string first;
    while (first.size() < 3 && peek() != kEnd)
      first += static_cast<char>(get());
    if (first != "\xEF\xBB\xBF") pushed_back_.assign(first.rbegin(), first.rend());
  }
  row = CsvRow{};
  for (;;) {
    int c = peek();
    if (c == kEnd) return false;
    if (c != '\r' && c != '\n') break;
    get();
    count_line(c);
  }
  row.line = line_;
  for (;;) {
    std::string field;
    if (peek() == '"') {
      get();
      bool closed = false;
      for (int c = get(); c != kEnd; c = get()) {
        if (c == '"') {
          if (peek() != '"') {
            closed = true;
            break;
          }
          get();
        } else {
          count_line(c);
        }
        field += static_cast<char>(c);
      }
      if (!closed) {
        row.error = "the quoted field " + std::to_string(row.fields.size() + 1) + " has no closing quote";
        row.fields.push_back(std::move(field));
        return true;
      }
      int c = peek();
      if (c != ',' && c != '\r' && c != '\n' && c != kEnd) {
        if (row.error.empty()) {
          row.error = "field " + std::to_string(row.fields.size() + 1) + " has text after its closing quote";
        }
        while (c != ',' && c != '\r' && c != '\n' && c != kEnd) {
          get();
          c = peek();
        }
      }
    } else {
      for (int c = peek(); c != ',' && c != '\r' && c != '\n' && c != kEnd; c = peek()) {
        // A quote belongs only in a quoted field: a row that has one elsewhere was not written as CSV, and
        // what its fields hold cannot be told.
        if (c == '"' && row.error.empty()) {
          row.error = "field " + std::to_string(row.fields.size() + 1) + " has a quote but is not in quotes";
        }
        field += static_cast<char>(get());
      }
    }
    row.fields.push_back(std::move(field));
    int c = get();
    if (c == ',') continue;
    if (c != kEnd) {
      count_line(c);
      if (c == '\r' && peek() == '\n') count_line(get());
    }
    return true;
  }
}

}  // namespace quillard::admin
