#pragma once

// The fields of a record as the text of CSV columns, and back: what export writes and import reads.
//
// STRING and picture-string fields are their text without trailing blanks (a picture string as stored, in its
// displayed form); DECIMAL fields are numbers; LONG fields, every one of them a date in this program, are
// mm/dd/yyyy, empty for no date. The memo is its text without trailing blanks.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "storage/declarations.h"

namespace quillard::admin {

// The column of a file's memo, after its fields.
inline constexpr std::string_view kMemoColumn = "MEMO";

// One column of a file's CSV form: a declared field, or the memo (field null).
struct Column {
  std::string name;  // the field name with its prefix, "COP:CLIENT", or MEMO
  const storage::FieldDecl* field = nullptr;
};

// The columns of a file in their export order: the fields as declared, then the memo.
std::vector<Column> columns_of(const storage::FileDecl& file);

// A record of the file with every field empty: strings blank, numbers and dates 0.
std::vector<unsigned char> blank_record(const storage::FileDecl& file);

// The text of a field of `record` (UTF-8). A value that no copy of the program writes (a day number outside
// the calendar, DECIMAL bytes that are not digits) is written as well as it can be, and `note` says what is
// wrong with it; otherwise `note` is left as it is.
std::string field_text(const storage::FieldDecl& field, const unsigned char* record, std::string& note);

// True for a byte of code page 437 text that no field entry or editor can type: NUL and the other control
// codes 1-31, and 127.
constexpr bool is_control(unsigned char c) { return c < 32 || c == 127; }

// False, with the reason in `error`, for code page 437 text that holds a control character.
bool typeable(std::string_view stored, std::string& error);

// Stores the text of a column into the field of `record`. False, with the reason in `error` (naming the
// field), when the text cannot be taken: not a date, not a whole number or too many digits, longer than the
// field, a character outside the PC character set, a control character (which no station can type, and
// which the reports would send to the printer as control codes), a non-blank COP:ALL.
bool read_field(const storage::FieldDecl& field, std::string_view text, unsigned char* record,
                std::string& error);

// The memo text (UTF-8, without trailing blanks), and the memo from a column's text (padded with blanks).
// A memo holding what no station can type is written as it is, and `note` says so.
std::string memo_text(const char* memo, std::size_t size, std::string& note);
bool read_memo(std::string_view text, char* memo, std::size_t size, std::string& error);

// Dates as mm/dd/yyyy: the text of a day number (empty for 0), and the day number of a text, which may also
// be m/d/yyyy and must have four digits of year; -1 for a text that is not a valid date. Blanks around are
// passed over; an empty text is 0.
std::string date_text(std::int32_t day);
std::int32_t date_value(std::string_view text);

}  // namespace quillard::admin
