/*
 * Converts the stored bytes of a record's fields and memo to column text and back. On the way out
 * field_text and memo_text give a text even for odd bytes and put the doubt into a note; on the
 * way in read_field and read_memo refuse what does not fit and give an error. The reading side
 * finishes its checks before it stores anything, so a refused text leaves the record or memo as it
 * was. Text is checked and measured in code page 437, not in UTF-8.
 */
#include "admin/fields.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "admin/csv.h"
#include "storage/bytes.h"
#include "values/dates.h"
#include "values/decimal.h"
#include "values/types.h"

namespace quillard::admin {

namespace {

using storage::FieldDecl;
using storage::FieldType;

// Takes off blanks only, not tabs. The result is a view into the caller's text and must not
// outlive it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

bool all_digits(std::string_view text) {
  // Empty text is not a number: this is what refuses a lone "-" as a decimal and a date with a
  // part left out, such as "3//2024".
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string decimal_text(const FieldDecl& field, const unsigned char* bytes) {
  double value = values::decimal_decode(bytes, field.digits, field.decimals);
  if (value == 0) value = 0;  // no "-0"
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", static_cast<int>(field.decimals), value);
  return b;
}

// The value of a number column: optional sign, digits, and for a field with decimal places a point and at
// most that many decimals.
bool read_decimal(const FieldDecl& field, std::string_view text, unsigned char* bytes, std::string& error) {
  std::string_view t = trimmed(text);
  std::string_view number = t;
  bool negative = false;
  if (!number.empty() && (number.front() == '-' || number.front() == '+')) {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  std::string_view whole = number;
  std::string_view fraction;
  if (std::size_t point = number.find('.'); point != std::string_view::npos) {
    whole = number.substr(0, point);
    fraction = number.substr(point + 1);
    // Any point is refused here, even in "12." or "12.0".
    if (field.decimals == 0) {
      error = quoted(t) + " is not a whole number";
      return false;
    }
    // The split was at the first point, so in "1.2.3" the fraction is "2.3" and fails. "5." fails
    // as well, its fraction being empty, while ".5" passes and gets the whole part 0 below.
    if (!all_digits(fraction) || (whole.empty() && fraction.empty())) {
      error = quoted(t) + " is not a number";
      return false;
    }
    // Counts the digits as typed: with 2 decimal places "1.250" is refused, not shortened or
    // rounded.
    if (fraction.size() > field.decimals) {
      error = quoted(t) + " has more than " + std::to_string(field.decimals) + " decimal places";
      return false;
    }
    if (whole.empty()) whole = "0";
  }
  // Tests the text with its sign, so that an empty column means 0 but a sign alone goes on to the
  // digit check and is refused.
  if (t.empty()) {
    whole = "0";
  } else if (!all_digits(whole)) {
    error = quoted(t) + " is not a number";
    return false;
  }
  // Leading zeros do not count against the field's digits: "00042" fits in 2. One digit stays, so
  // "000" becomes "0".
  while (whole.size() > 1 && whole.front() == '0')
    whole.remove_prefix(1);
  if (whole.size() > field.digits) {
    error = quoted(t) + " does not fit in " + std::to_string(field.digits) + " digits";
    return false;
  }
  // The added 0 puts a digit after the point even without a fraction and never changes the value:
  // "12" becomes "12.0", "12.5" becomes "12.50".
  double value = std::stod(std::string(whole) + "." + std::string(fraction) + "0");
  values::decimal_encode(bytes, field.digits, field.decimals, negative ? -value : value);
  return true;
}

// The field that no procedure sets or reads: it is blank in every record.
constexpr std::string_view kAlwaysBlankField = "COP:ALL";

bool read_text(const FieldDecl& field, std::string_view text, unsigned char* bytes, std::string& error) {
  std::string stored;
  // The control character check works on the converted bytes, so it runs only once the conversion
  // has succeeded; whichever step fails first leaves its reason in `error`.
  if (!utf8_text_to_cp437(text, stored, error) || !typeable(stored, error)) return false;
  if (field.name == kAlwaysBlankField && !trimmed(stored).empty()) {
    error = quoted(text) + " is not blank; the field is blank in every record";
    return false;
  }
  // Measured after the conversion, so an accented letter that takes two bytes in UTF-8 counts as
  // one character.
  if (stored.size() > field.width) {
    error = "a text of " + std::to_string(stored.size()) + " characters is longer than the field (" +
            std::to_string(field.width) + ")";
    return false;
  }
  // Blanks first, then the text over them: what the text does not reach is the padding that
  // field_text takes off again.
  std::memset(bytes, ' ', field.width);
  std::memcpy(bytes, stored.data(), stored.size());
  return true;
}

}  // namespace

bool typeable(std::string_view stored, std::string& error) {
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // Stops at the first one found and counts places from 1: a tab as third character gives "the
    // control character 9 at character 3".
    if (is_control(static_cast<unsigned char>(stored[i]))) {
      error = "the control character " + std::to_string(static_cast<unsigned char>(stored[i])) +
              " at character " + std::to_string(i + 1) + ", which no station can type";
      return false;
    }
  }
  return true;
}

std::vector<Column> columns_of(const storage::FileDecl& file) {
  std::vector<Column> columns;
  for (const FieldDecl& f : file.fields)
    columns.push_back({std::string(f.name), &f});
  if (file.has_memo()) columns.push_back({std::string(kMemoColumn), nullptr});
  return columns;
}

std::vector<unsigned char> blank_record(const storage::FileDecl& file) {
  std::vector<unsigned char> record(file.data_length(), 0);
  for (const FieldDecl& f : file.fields) {
    // The record starts as zero bytes, which suits numbers and dates. Text needs blanks instead:
    // NUL bytes would come out of field_text as control characters, with a note.
    if (f.type == FieldType::kString || f.type == FieldType::kPicture) {
      std::memset(record.data() + f.position, ' ', f.width);
    }
  }
  return record;
}

std::string date_text(std::int32_t day) {
  if (day == values::kNoDate) return {};
  values::Date d = values::date_of(day);
  char b[40];
  std::snprintf(b, sizeof b, "%02d/%02d/%04d", d.month, d.day, d.year);
  return b;
}

std::int32_t date_value(std::string_view text) {
  std::string_view t = trimmed(text);
  if (t.empty()) return values::kNoDate;
  std::size_t first = t.find('/');
  // Without a first slash the second takes npos as well, so the one test below covers both.
  std::size_t second = first == std::string_view::npos ? first : t.find('/', first + 1);
  if (second == std::string_view::npos) return values::kInvalidDate;
  std::string_view month = t.substr(0, first);
  std::string_view day = t.substr(first + 1, second - first - 1);
  std::string_view year = t.substr(second + 1);
  // A third slash ends up in the year and fails as a non-digit. The length limits also keep the
  // numbers small enough for stoi, which throws on overflow.
  if (!all_digits(month) || month.size() > 2 || !all_digits(day) || day.size() > 2 || !all_digits(year) ||
      year.size() != 4) {
    return values::kInvalidDate;
  }
  auto number = [](std::string_view digits) { return std::stoi(std::string(digits)); };
  // day_number reads a year below 100 as 19xx; four digits mean the year as written.
  if (number(year) < 100) return values::kInvalidDate;
  // The ranges of month and day are not checked here; that is left to day_number, whose answer
  // goes back unchanged.
  return values::day_number(number(month), number(day), number(year));
}

std::string field_text(const FieldDecl& field, const unsigned char* record, std::string& note) {
  const unsigned char* bytes = record + field.position;
  switch (field.type) {
    case FieldType::kString:
    case FieldType::kPicture: {
      std::size_t n = field.width;
      // A field of nothing but blanks ends with n at 0 and gives an empty text.
      while (n > 0 && bytes[n - 1] == ' ')
        --n;
      std::string_view text{reinterpret_cast<const char*>(bytes), n};
      if (std::string why; !typeable(text, why)) note = std::string(field.name) + " holds " + why;
      // Comes after the control character check, so for this field its note replaces that one.
      if (field.name == kAlwaysBlankField && n > 0) {
        note = std::string(field.name) + " is not blank, but no copy of the program sets it";
      }
      return cp437_text_to_utf8(text);
    }
    case FieldType::kDecimal:
      // Bad digits only set the note; the bytes are still decoded and written as far as they go.
      if (!values::decimal_valid(bytes, field.digits, field.decimals)) {
        note = std::string(field.name) + " holds bytes that are not a number";
      }
      return decimal_text(field, bytes);
    case FieldType::kLong: {
      auto day = static_cast<std::int32_t>(storage::get32(bytes));
      // No date is let through first and becomes an empty text. A day outside the calendar is
      // written as its bare number, which has no slashes, so date_value refuses it on the way back
      // instead of taking it for some date.
      if (day != values::kNoDate && !values::valid_day_number(day)) {
        note = std::string(field.name) + " holds " + std::to_string(day) + ", which is not a date";
        return std::to_string(day);
      }
      return date_text(day);
    }
  }
  return {};
}

bool read_field(const FieldDecl& field, std::string_view text, unsigned char* record, std::string& error) {
  unsigned char* bytes = record + field.position;
  bool taken = false;
  switch (field.type) {
    case FieldType::kString:
    case FieldType::kPicture:
      taken = read_text(field, text, bytes, error);
      break;
    case FieldType::kDecimal:
      taken = read_decimal(field, text, bytes, error);
      break;
    case FieldType::kLong: {
      std::int32_t day = date_value(text);
      if (day == values::kInvalidDate) {
        error = quoted(trimmed(text)) + " is not a date (mm/dd/yyyy)";
      } else {
        // An empty column arrives here as kNoDate and is stored like any other day. The cast keeps
        // the bits, and field_text casts them back.
        storage::put32(bytes, static_cast<std::uint32_t>(day));
        taken = true;
      }
      break;
    }
  }
  // The helpers give the reason without the field's name; it is put in front here, once for all
  // types.
  if (!taken) error = std::string(field.name) + ": " + error;
  return taken;
}

std::string memo_text(const char* memo, std::size_t size, std::string& note) {
  // The memo has a fixed size and is padded with blanks, so the text ends at its last non-blank
  // character; a blank memo gives an empty text.
  while (size > 0 && memo[size - 1] == ' ')
    --size;
  if (std::string why; !typeable({memo, size}, why)) note = std::string(kMemoColumn) + " holds " + why;
  return cp437_text_to_utf8({memo, size});
}

bool read_memo(std::string_view text, char* memo, std::size_t size, std::string& error) {
  std::string stored;
  if (!utf8_text_to_cp437(text, stored, error) || !typeable(stored, error)) {
    error = std::string(kMemoColumn) + ": " + error;
    return false;
  }
  // A text of exactly `size` characters is taken: the memo has no terminator, so no room is kept
  // for one.
  if (stored.size() > size) {
    error = std::string(kMemoColumn) + ": a text of " + std::to_string(stored.size()) +
            " characters is longer than the memo (" + std::to_string(size) + ")";
    return false;
  }
  // Clears the whole memo first, so that nothing of a longer earlier text stays behind a shorter
  // new one.
  std::memset(memo, ' ', size);
  std::memcpy(memo, stored.data(), stored.size());
  return true;
}

}  // namespace quillard::admin
