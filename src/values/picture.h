#pragma once

// Display pictures: how a value is shown in a fixed number of columns and how typed text is read back.
//
// A picture is a read-only description built from a template text and the options of its kind. Templates use
// `#` for a digit, `<` for a digit whose leading zero shows as a blank (suppressed), and every other
// character as a literal; numeric templates also have `,` group separators, one `.` decimal point and `-`
// sign positions; time templates have `X`, the meridian position (the "A" or "P" of "AM"/"PM", followed by a
// literal "M").
//
//   constexpr Picture kDate = checked(Picture::date("<#/##/##", 1, '/', {.entry_allowed = true}));
//   format(Value(36163), kDate)        -> " 1/01/00"
//   read_back(" 3/05/91", kDate)       -> the day number of 5 March 1991
//
// Pictures are constants: the parsers are constexpr, and `checked` turns a bad template of a constant into a
// compile error. Parsing at run time (the picture table of a data file) gives std::nullopt for a bad
// template.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "values/dates.h"
#include "values/value.h"

namespace quillard::values {

constexpr int kMaxPictureWidth = 255;

enum class PictureKind : std::uint8_t { kString, kNumeric, kDate, kTime, kPattern };

enum class PositionClass : std::uint8_t {
  kLiteral,         // shown as it is, skipped by entry
  kDigit,           // one digit of the value
  kGroupSeparator,  // numeric: shown only when a digit to its left is shown
  kDecimalPoint,    // numeric
  kSign,            // numeric: where the sign character is shown
  kMeridian,        // time: the first letter of "AM" or "PM"
};

struct Position {
  char ch = ' ';  // the template character
  PositionClass cls = PositionClass::kLiteral;
  bool suppress = false;  // digit: a leading zero shows as a blank (`<`)
  bool last = false;  // digit: ends a group of digits for entry (the next position is no digit or separator)

  constexpr bool digit() const { return cls == PositionClass::kDigit; }
  friend constexpr bool operator==(const Position&, const Position&) = default;
};

struct PictureOptions {
  bool blank_when_zero = false;  // a value of zero is shown as all blanks
  bool entry_allowed = false;    // the picture of an entry field
};

struct NumericOptions {
  // The sign stands next to the first digit shown and every position left of it is blank. Without it the
  // template characters left of the digits stay and `fill` replaces the blank digit positions there.
  bool floating_sign = true;
  char fill = ' ';
  char negative_sign = '-';
  char positive_sign = ' ';
  friend constexpr bool operator==(const NumericOptions&, const NumericOptions&) = default;
};

class Picture {
 public:
  // A string picture of 1-255 positions.
  static constexpr std::optional<Picture> string(int width, PictureOptions options = {}) {
    if (width < 1 || width > kMaxPictureWidth) return std::nullopt;
    Picture p;
    p.kind_ = PictureKind::kString;
    p.width_ = static_cast<std::int16_t>(width);
    p.blank_when_zero_ = options.blank_when_zero;
    p.entry_allowed_ = options.entry_allowed;
    return p;
  }

  // A numeric picture such as "<<#", "<<<,<<#" or "<<#.##"; a `-` before the digits is a leading sign, one
  // after them a trailing sign.
  static constexpr std::optional<Picture> numeric(std::string_view tmpl, PictureOptions options = {},
                                                  NumericOptions numeric = {}) {
    auto p = build(PictureKind::kNumeric, tmpl, options);
    if (p) p->numeric_ = numeric;
    return p;
  }

  // A date picture of format 1-12. The separator is the character between the date's parts, or for format 4
  // the character after the day.
  static constexpr std::optional<Picture> date(std::string_view tmpl, int format, char separator,
                                               PictureOptions options = {}) {
    if (format < 1 || format > 12) return std::nullopt;
    auto p = build(PictureKind::kDate, tmpl, options);
    if (!p) return p;
    if ((format == 3 && p->width_ < 3) || ((format == 7 || format == 8) && p->width_ < 6))
      return std::nullopt;
    p->date_format_ = static_cast<std::uint8_t>(format);
    p->separator_ = separator;
    return p;
  }

  // A date picture of format 1-12 with this program's standard template for the format:
  //   1, 5 "<#/##/##"   2, 6 "<#/##/####"   3 "    ##/####" (abbreviation in positions 1-3)
  //   4 13 blanks, "<#/ ####" (month name first)   7 "##/   /##", 8 "##/   /####" (abbreviation in positions
  //   4-6) 9 "##/##/##"   10 "####/##/##"   11 "######"   12 "########"
  // with the separator in place of "/".
  static constexpr std::optional<Picture> date(int format, char separator = '/',
                                               PictureOptions options = {}) {
    Template t;
    switch (format) {
      case 1:
      case 5:
        t.add("<#").add(separator).add("##").add(separator).add("##");
        break;
      case 2:
      case 6:
        t.add("<#").add(separator).add("##").add(separator).add("####");
        break;
      case 3:
        t.add("    ##").add(separator).add("####");
        break;
      case 4:
        t.add("             <#").add(separator).add(" ####");
        break;
      case 7:
        t.add("##").add(separator).add("   ").add(separator).add("##");
        break;
      case 8:
        t.add("##").add(separator).add("   ").add(separator).add("####");
        break;
      case 9:
        t.add("##").add(separator).add("##").add(separator).add("##");
        break;
      case 10:
        t.add("####").add(separator).add("##").add(separator).add("##");
        break;
      case 11:
        t.add("######");
        break;
      case 12:
        t.add("########");
        break;
      default:
        return std::nullopt;
    }
    return date(t.view(), format, separator, options);
  }

  // A time picture of format 1-4.
  static constexpr std::optional<Picture> time(std::string_view tmpl, int format,
                                               PictureOptions options = {}) {
    if (format < 1 || format > 4) return std::nullopt;
    auto p = build(PictureKind::kTime, tmpl, options);
    if (p) p->time_format_ = static_cast<std::uint8_t>(format);
    return p;
  }

  // A time picture with the standard template: 1 "<#:##", 2 "##:##", 3 "<#:##XM", 4 "<#:##:##".
  static constexpr std::optional<Picture> time(int format, PictureOptions options = {}) {
    constexpr std::string_view kTemplates[] = {"<#:##", "##:##", "<#:##XM", "<#:##:##"};
    if (format < 1 || format > 4) return std::nullopt;
    return time(kTemplates[format - 1], format, options);
  }

  // A pattern picture such as "(<<<) ###-####" or "<<:<<".
  static constexpr std::optional<Picture> pattern(std::string_view tmpl, PictureOptions options = {}) {
    return build(PictureKind::kPattern, tmpl, options);
  }

  constexpr PictureKind kind() const { return kind_; }
  constexpr int width() const { return width_; }
  constexpr bool blank_when_zero() const { return blank_when_zero_; }
  constexpr bool entry_allowed() const { return entry_allowed_; }

  // The position template: one entry per display position; empty for string pictures.
  constexpr std::span<const Position> positions() const {
    return {positions_.data(), kind_ == PictureKind::kString ? 0u : static_cast<std::size_t>(width_)};
  }
  // The template characters as a text (empty for string pictures).
  std::string template_text() const {
    std::string s;
    for (const Position& p : positions())
      s += p.ch;
    return s;
  }

  // 0-based indexes of the first and last digit positions, -1 for string pictures.
  constexpr int first_digit() const { return first_digit_; }
  constexpr int last_digit() const { return last_digit_; }
  constexpr int digit_count() const { return digit_count_; }
  // Digit positions before and after the decimal point (without a decimal point all are integer digits).
  constexpr int integer_digits() const { return integer_digits_; }
  constexpr int decimal_digits() const { return decimal_digits_; }
  // The last digit position of the integer part (-1 when there is none) and the decimal point (-1 when none).
  constexpr int last_integer_digit() const { return last_integer_digit_; }
  constexpr int decimal_point() const { return decimal_point_; }

  // Numeric pictures: a sign position before the first digit, after the last digit; the sign and fill
  // options.
  constexpr bool leading_sign() const { return leading_sign_; }
  constexpr bool trailing_sign() const { return trailing_sign_; }
  constexpr const NumericOptions& numeric() const { return numeric_; }

  // Date pictures: the format (1-12) and separator; time pictures: the format (1-4). 0 for other kinds.
  constexpr int date_format() const { return date_format_; }
  constexpr char separator() const { return separator_; }
  constexpr int time_format() const { return time_format_; }

  friend constexpr bool operator==(const Picture&, const Picture&) = default;

 private:
  // A small text buffer for the standard templates.
  struct Template {
    std::array<char, 32> chars{};
    std::size_t size = 0;
    constexpr Template& add(std::string_view s) {
      for (char c : s)
        chars[size++] = c;
      return *this;
    }
    constexpr Template& add(char c) {
      chars[size++] = c;
      return *this;
    }
    constexpr std::string_view view() const { return {chars.data(), size}; }
  };

  constexpr Picture() = default;

  static constexpr std::optional<Picture> build(PictureKind kind, std::string_view tmpl,
                                                PictureOptions options) {
    if (tmpl.empty() || tmpl.size() > static_cast<std::size_t>(kMaxPictureWidth)) return std::nullopt;
    Picture p;
    p.kind_ = kind;
    p.width_ = static_cast<std::int16_t>(tmpl.size());
    p.blank_when_zero_ = options.blank_when_zero;
    p.entry_allowed_ = options.entry_allowed;
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
      Position& pos = p.positions_[i];
      pos.ch = tmpl[i];
      if (pos.ch == '#' || pos.ch == '<') {
        pos.cls = PositionClass::kDigit;
        pos.suppress = pos.ch == '<';
      } else if (kind == PictureKind::kNumeric && pos.ch == ',') {
        pos.cls = PositionClass::kGroupSeparator;
      } else if (kind == PictureKind::kNumeric && pos.ch == '.') {
        if (p.decimal_point_ >= 0) return std::nullopt;
        pos.cls = PositionClass::kDecimalPoint;
        p.decimal_point_ = static_cast<std::int16_t>(i);
      } else if (kind == PictureKind::kNumeric && pos.ch == '-') {
        pos.cls = PositionClass::kSign;
      } else if (kind == PictureKind::kTime && pos.ch == 'X') {
        pos.cls = PositionClass::kMeridian;
      }
    }
    for (int i = 0; i < p.width_; ++i) {
      Position& pos = p.positions_[static_cast<std::size_t>(i)];
      if (!pos.digit()) continue;
      if (p.first_digit_ < 0) p.first_digit_ = static_cast<std::int16_t>(i);
      p.last_digit_ = static_cast<std::int16_t>(i);
      ++p.digit_count_;
      if (p.decimal_point_ < 0 || i < p.decimal_point_) {
        ++p.integer_digits_;
        p.last_integer_digit_ = static_cast<std::int16_t>(i);
      } else {
        ++p.decimal_digits_;
      }
      bool next_continues = i + 1 < p.width_ && (p.positions_[static_cast<std::size_t>(i) + 1].digit() ||
                                                 p.positions_[static_cast<std::size_t>(i) + 1].cls ==
                                                     PositionClass::kGroupSeparator);
      pos.last = !next_continues;
    }
    if (p.digit_count_ == 0) return std::nullopt;
    for (int i = 0; i < p.width_; ++i) {
      if (p.positions_[static_cast<std::size_t>(i)].cls != PositionClass::kSign) continue;
      if (i < p.first_digit_) p.leading_sign_ = true;
      if (i > p.last_digit_) p.trailing_sign_ = true;
    }
    return p;
  }

  PictureKind kind_ = PictureKind::kString;
  std::int16_t width_ = 0;
  bool blank_when_zero_ = false;
  bool entry_allowed_ = false;
  std::int16_t first_digit_ = -1;
  std::int16_t last_digit_ = -1;
  std::int16_t digit_count_ = 0;
  std::int16_t integer_digits_ = 0;
  std::int16_t decimal_digits_ = 0;
  std::int16_t last_integer_digit_ = -1;
  std::int16_t decimal_point_ = -1;
  bool leading_sign_ = false;
  bool trailing_sign_ = false;
  NumericOptions numeric_{};
  std::uint8_t date_format_ = 0;
  char separator_ = 0;
  std::uint8_t time_format_ = 0;
  std::array<Position, kMaxPictureWidth> positions_{};
};

// For picture constants: a template that does not parse does not compile.
consteval Picture checked(std::optional<Picture> picture) {
  if (!picture) throw "invalid picture template";
  return *picture;
}

// The picture text of a data file's picture table: a pattern between 'p' delimiters ("p(<<<) ###-####p"),
// with an optional leading '@'. std::nullopt for any other text.
std::optional<Picture> parse_stored_picture(std::string_view text);

// The value formatted through the picture: a text of exactly the picture's width.
std::string format(const Value& value, const Picture& picture);
// As format; without a picture the value's plain text.
std::string format(const Value& value, const Picture* picture);

// Text read back through the picture: the text itself for string pictures; a number for numeric and pattern
// pictures; a day number (0 when the text is not a valid date) for date pictures; a time value (0 when the
// text is not a valid time) for time pictures. Numbers are integers while they fit a LONG, REALs beyond.
// A two-digit year of a date is expanded from `year_base` (expand_two_digit_year in dates.h); the default is the
// plain rule, 1900 + year.
Value read_back(std::string_view text, const Picture& picture, int year_base = kPlainTwoDigitYearBase);

// The pictures of the application.
// Every date field and date column: month, day, two-digit year (" 3/05/91").
inline constexpr Picture kDatePicture = checked(Picture::date("<#/##/##", 1, '/', {.entry_allowed = true}));
// Today's date on the status line: "March 5, 1991", left-aligned in 21 positions.
inline constexpr Picture kLongDatePicture = checked(Picture::date("             <#, ####", 4, ','));
// The time on the status line: " 2:45PM".
inline constexpr Picture kTimePicture = checked(Picture::time("<#:##XM", 3));
// AM and FM cart numbers; also the 3-digit number of report page numbers.
inline constexpr Picture kCartNumberPicture = checked(Picture::numeric("<<#", {.entry_allowed = true}));
inline constexpr Picture kNumber3Picture = checked(Picture::numeric("<<#"));
// The free memory in bytes on the main screen: "  1,234".
inline constexpr Picture kMemoryPicture = checked(Picture::numeric("<<<,<<#", {.entry_allowed = true}));
// The length of a commercial, minutes and seconds as one number (130 shows " 1:30").
inline constexpr Picture kLengthPicture = checked(Picture::pattern("<<:<<", {.entry_allowed = true}));
// The station's phone number as edited on the setup form and shown on screens and reports.
inline constexpr Picture kPhonePicture = checked(Picture::pattern("(<<<) ###-####", {.entry_allowed = true}));
// The picture of STA:PHONE in STATION.DAT's picture table, as text and as the picture it stands for.
inline constexpr std::string_view kStoredPhonePictureText = "p(<<<) ###-####p";
inline constexpr Picture kStoredPhonePicture = checked(Picture::pattern("(<<<) ###-####"));
// Text entry fields and menu lines of width N (1, 4, 5, 6, 20, 30, 50, 65 in the application). value() stands in
// for `checked` here, as clang does not take an immediate call on a template parameter in a variable template;
// a width that does not parse throws, and a throw does not compile in a constant either.
template <int N>
inline constexpr Picture kStringPicture = Picture::string(N, {.entry_allowed = true}).value();

}  // namespace quillard::values
