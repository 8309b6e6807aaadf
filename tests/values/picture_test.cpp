/*
 * Checks the picture templates that turn values into fixed-width text, and the reading that turns
 * such text back into values. The first tests look at how a template splits into positions; later
 * ones run format and read_back over tables of cases and round trips over whole ranges. Pictures
 * built inside a test mostly go through must, which reports a refused template without stopping
 * the run. Numbers too large for their picture show as asterisks, dates and times out of range
 * show blank digits, and text that is no valid date or time reads back as 0.
 */
#include "values/picture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "values/dates.h"

namespace quillard::values {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::int32_t date(int m, int d, int y) {
  return day_number(m, d, y);
}
// Hundredths are left at their default, so time(14, 45) is 14 * 360000 + 45 * 6000 + 1 = 5310001.
std::int32_t time(int h, int m, int s = 0) {
  return time_value(h, m, s);
}

// A refused template is recorded as a failure, and a one-character string picture takes its place
// so that no empty optional is dereferenced. EXPECT is needed because the ASSERT macros cannot be
// used in a function that returns a value.
Picture must(std::optional<Picture> p) {
  EXPECT_TRUE(p.has_value());
  return p ? *p : *Picture::string(1);
}

// ---- the parser ----

std::string classes(const Picture& p) {
  // One letter per position, so a whole layout compares as one string. "<<:<<" gives "SsLSs": the
  // colon is a literal and ends the first digit group.
  std::string s;
  for (const Position& q : p.positions()) {
    switch (q.cls) {
      case PositionClass::kLiteral:
        s += 'L';
        break;
      case PositionClass::kDigit:
        s += q.suppress ? (q.last ? 's' : 'S') : (q.last ? 'd' : 'D');  // lower case: the last of its group
        break;
      case PositionClass::kGroupSeparator:
        s += ',';
        break;
      case PositionClass::kDecimalPoint:
        s += '.';
        break;
      case PositionClass::kSign:
        s += '-';
        break;
      case PositionClass::kMeridian:
        s += 'M';
        break;
    }
  }
  return s;
}

TEST(PictureParser, ApplicationTemplates) {
  struct Case {
    const Picture* picture;
    PictureKind kind;
    int width;
    const char* classes;
    int first, last, digits, integer_digits;
    bool entry;
  };
  // The first and last columns are position indexes counted from 0. In "(<<<) ###-####" the
  // bracket is position 0, so the first digit is at 1 and the last at 13, with 10 digits in 14
  // positions. The long date has 13 literal positions ahead of the day, hence 13.
  const Case cases[] = {
      {&kDatePicture, PictureKind::kDate, 8, "SdLDdLDd", 0, 7, 6, 6, true},
      {&kLongDatePicture, PictureKind::kDate, 21, "LLLLLLLLLLLLLSdLLDDDd", 13, 20, 6, 6, false},
      {&kTimePicture, PictureKind::kTime, 7, "SdLDdML", 0, 4, 4, 4, false},
      {&kCartNumberPicture, PictureKind::kNumeric, 3, "SSd", 0, 2, 3, 3, true},
      {&kMemoryPicture, PictureKind::kNumeric, 7, "SSS,SSd", 0, 6, 6, 6, true},
      {&kLengthPicture, PictureKind::kPattern, 5, "SsLSs", 0, 4, 4, 4, true},
      {&kPhonePicture, PictureKind::kPattern, 14, "LSSsLLDDdLDDDd", 1, 13, 10, 10, true},
  };
  for (const Case& c : cases) {
    const Picture& p = *c.picture;
    SCOPED_TRACE(p.template_text());
    EXPECT_EQ(p.kind(), c.kind);
    EXPECT_EQ(p.width(), c.width);
    EXPECT_EQ(classes(p), c.classes);
    EXPECT_EQ(p.first_digit(), c.first);
    EXPECT_EQ(p.last_digit(), c.last);
    EXPECT_EQ(p.digit_count(), c.digits);
    EXPECT_EQ(p.integer_digits(), c.integer_digits);
    EXPECT_EQ(p.decimal_digits(), 0);
    EXPECT_EQ(p.entry_allowed(), c.entry);
    EXPECT_FALSE(p.blank_when_zero());
  }
  EXPECT_EQ(kDatePicture.date_format(), 1);
  EXPECT_EQ(kDatePicture.separator(), '/');
  EXPECT_EQ(kLongDatePicture.date_format(), 4);
  EXPECT_EQ(kLongDatePicture.separator(), ',');
  EXPECT_EQ(kTimePicture.time_format(), 3);
  EXPECT_TRUE(kMemoryPicture.numeric().floating_sign);
  EXPECT_EQ(kPhonePicture.template_text(), "(<<<) ###-####");
  EXPECT_EQ(kStringPicture<30>.width(), 30);
  EXPECT_EQ(kStringPicture<30>.kind(), PictureKind::kString);
  EXPECT_TRUE(kStringPicture<30>.positions().empty());
  EXPECT_EQ(kStringPicture<30>.first_digit(), -1);
}

TEST(PictureParser, NumericWithDecimalsAndSigns) {
  // The point is at index 7 and the last integer digit at 6. A comma does not end a digit group,
  // so among the integer digits just the # before the point is marked as last; the two decimals
  // form a group of their own.
  Picture p = must(Picture::numeric("-<<,<<#.##-"));
  EXPECT_EQ(classes(p), "-SS,SSd.Dd-");
  EXPECT_EQ(p.integer_digits(), 5);
  EXPECT_EQ(p.decimal_digits(), 2);
  EXPECT_EQ(p.decimal_point(), 7);
  EXPECT_EQ(p.last_integer_digit(), 6);
  EXPECT_TRUE(p.leading_sign());
  EXPECT_TRUE(p.trailing_sign());
}

TEST(PictureParser, RefusesBadTemplates) {
  // Refused are templates without a digit position, with a second decimal point or wider than 255,
  // and format numbers outside 1 to 12 for dates and 1 to 4 for times. A date format that spells
  // the month also needs literal positions to hold the name.
  EXPECT_FALSE(Picture::numeric(""));
  EXPECT_FALSE(Picture::numeric("abc"));
  EXPECT_FALSE(Picture::numeric("#.#.#"));
  EXPECT_FALSE(Picture::numeric(std::string(256, '#')));
  EXPECT_TRUE(Picture::numeric(std::string(255, '#')));
  EXPECT_FALSE(Picture::date("<#/##/##", 0, '/'));
  EXPECT_FALSE(Picture::date("<#/##/##", 13, '/'));
  EXPECT_FALSE(Picture::date("##", 3, '/'));  // no room for the month abbreviation
  EXPECT_FALSE(Picture::date("##/##", 7, '/'));
  EXPECT_FALSE(Picture::date(0));
  EXPECT_FALSE(Picture::time("<#:##", 0));
  EXPECT_FALSE(Picture::time("<#:##", 5));
  EXPECT_FALSE(Picture::time(":", 1));
  EXPECT_FALSE(Picture::pattern("()"));
  EXPECT_FALSE(Picture::string(0));
  EXPECT_FALSE(Picture::string(256));
  EXPECT_TRUE(Picture::string(255));
}

TEST(PictureParser, StoredPictureText) {
  auto phone = parse_stored_picture(kStoredPhonePictureText);
  ASSERT_TRUE(phone);
  EXPECT_EQ(*phone, kStoredPhonePicture);
  EXPECT_EQ(phone->template_text(), "(<<<) ###-####");
  EXPECT_EQ(phone->width(), 14);
  EXPECT_EQ(classes(*phone), classes(kPhonePicture));
  auto length = parse_stored_picture("@P<<:<<P");
  ASSERT_TRUE(length);
  EXPECT_EQ(length->template_text(), "<<:<<");
  // These fail for an empty template, a template without digits, a wrong opening letter or a
  // missing closing letter. The last one shows that a bare template, as template_text returns it,
  // is not accepted here.
  for (const char* bad : {"", "p", "pp", "p()p", "x(<<<)p", "p(<<<)", "n3", "(<<<) ###-####"}) {
    EXPECT_FALSE(parse_stored_picture(bad)) << bad;
  }
}

// ---- the application's pictures ----

struct FormatCase {
  const Picture* picture;
  Value value;
  const char* text;
};

// A length is split by its digits, not converted from seconds: 1005 becomes 10 and 05 and shows as
// "10: 5". The phone picture mixes both digit marks, so 5551234 leaves the bracketed group blank,
// while 12 still shows 000-0012 because # keeps its zeros.
TEST(ApplicationPictures, Format) {
  // A day number outside 4 to 109211 blanks the digits but keeps the slashes. A fraction is
  // dropped from a date, so 69463.9 is day 69463, but a cart number is rounded: 7.5 shows as 8,
  // and 999.5 becomes 1000, which needs four digits where there are three and so fills the field
  // with asterisks.
  const FormatCase cases[] = {
      // dates
      {&kDatePicture, Value(date(3, 5, 1991)), " 3/05/91"},
      {&kDatePicture, Value(date(12, 31, 1999)), "12/31/99"},
      {&kDatePicture, Value(date(1, 1, 2000)), " 1/01/00"},
      {&kDatePicture, Value(date(1, 1, 1801)), " 1/01/01"},
      {&kDatePicture, Value(0), "  /  /  "},
      {&kDatePicture, Value(3), "  /  /  "},
      {&kDatePicture, Value(109212), "  /  /  "},
      {&kDatePicture, Value(-1), "  /  /  "},
      {&kDatePicture, Value(109211), "12/31/99"},
      {&kDatePicture, Value("69463"), " 3/05/91"},
      {&kDatePicture, Value(69463.9), " 3/05/91"},
      // the long date
      {&kLongDatePicture, Value(date(9, 21, 1990)), "September 21, 1990   "},
      {&kLongDatePicture, Value(date(3, 5, 1991)), "March 5, 1991        "},
      {&kLongDatePicture, Value(date(5, 1, 2024)), "May 1, 2024          "},
      {&kLongDatePicture, Value(date(12, 31, 2099)), "December 31, 2099    "},
      {&kLongDatePicture, Value(0), "               ,     "},
      // the time
      {&kTimePicture, Value(time(0, 7)), "12:07AM"},
      {&kTimePicture, Value(time(12, 0)), "12:00PM"},
      {&kTimePicture, Value(time(14, 45)), " 2:45PM"},
      {&kTimePicture, Value(time(10, 35, 59)), "10:35AM"},
      {&kTimePicture, Value(time(23, 59, 59)), "11:59PM"},
      {&kTimePicture, Value(time(0, 0)), "12:00AM"},
      {&kTimePicture, Value(kMidnight), "12:00AM"},
      {&kTimePicture, Value(0), "  :  XM"},
      {&kTimePicture, Value(kLastTimeValue + 1), "  :  XM"},
      // cart numbers
      {&kCartNumberPicture, Value(0), "  0"},
      {&kCartNumberPicture, Value(7), "  7"},
      {&kCartNumberPicture, Value(999), "999"},
      {&kCartNumberPicture, Value(1000), "***"},
      {&kCartNumberPicture, Value(-7), "  7"},  // no sign position: the digits alone
      {&kCartNumberPicture, Value(7.5), "  8"},
      {&kCartNumberPicture, Value(-0.4), "  0"},
      {&kCartNumberPicture, Value(999.5), "***"},
      {&kCartNumberPicture, Value(kInf), "***"},
      {&kCartNumberPicture, Value(kNaN), "***"},
      {&kCartNumberPicture, Value("42"), " 42"},
      // the memory figure
      {&kMemoryPicture, Value(1234), "  1,234"},
      {&kMemoryPicture, Value(12), "     12"},
      {&kMemoryPicture, Value(1234567), "*******"},
      {&kMemoryPicture, Value(999999), "999,999"},
      {&kMemoryPicture, Value(1000), "  1,000"},
      {&kMemoryPicture, Value(0), "      0"},
      // lengths
      {&kLengthPicture, Value(130), " 1:30"},
      {&kLengthPicture, Value(30), "  :30"},
      {&kLengthPicture, Value(5), "  : 5"},
      {&kLengthPicture, Value(0), "  :  "},
      {&kLengthPicture, Value(100), " 1:  "},  // each group suppresses its own leading zeros
      {&kLengthPicture, Value(1005), "10: 5"},
      {&kLengthPicture, Value(9959), "99:59"},
      {&kLengthPicture, Value(10000), "*****"},
      {&kLengthPicture, Value(-130), " 1:30"},
      {&kLengthPicture, Value(130.0), " 1:30"},
      // phone numbers
      {&kPhonePicture, Value(2125551234), "(212) 555-1234"},
      {&kPhonePicture, Value(5551234), "(   ) 555-1234"},
      {&kPhonePicture, Value(0), "(   ) 000-0000"},
      {&kPhonePicture, Value(9175551234.0), "(917) 555-1234"},
      {&kPhonePicture, Value("9175551234"), "(917) 555-1234"},
      {&kPhonePicture, Value(2120551234), "(212) 055-1234"},
      {&kPhonePicture, Value(12), "(   ) 000-0012"},
      {&kPhonePicture, Value(99999999999.0), "**************"},
      {&kPhonePicture, Value(kNaN), "**************"},
      // text pictures
      {&kStringPicture<5>, Value("ABCDEFG"), "ABCDE"},
      {&kStringPicture<5>, Value("AB"), "AB   "},
      {&kStringPicture<5>, Value(-12), "-12  "},
      {&kStringPicture<1>, Value("Y"), "Y"},
      {&kStringPicture<4>, Value(""), "    "},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.picture->template_text() << " <- " << c.value.as_text());
    std::string text = format(c.value, *c.picture);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text.size(), static_cast<std::size_t>(c.picture->width()));
  }
}

struct ReadCase {
  const Picture* picture;
  const char* text;
  Value value;
};

TEST(ApplicationPictures, ReadBack) {
  // Without a year base, two-digit years are 19xx, so 2/29/00 is refused because 1900 had no such
  // day. Reading accepts a minus that the cart picture itself cannot show. Phone numbers that fit
  // a LONG are expected as one, and 9175551234, which does not, as a REAL.
  const ReadCase cases[] = {
      {&kDatePicture, " 3/05/91", Value(date(3, 5, 1991))},
      {&kDatePicture, "12/31/99", Value(date(12, 31, 1999))},
      {&kDatePicture, " 1/01/05", Value(date(1, 1, 1905))},
      {&kDatePicture, " 1/01/00", Value(date(1, 1, 1900))},
      {&kDatePicture, " 2/30/91", Value(0)},
      {&kDatePicture, " 2/29/00", Value(0)},
      {&kDatePicture, " 2/29/96", Value(date(2, 29, 1996))},
      {&kDatePicture, "13/01/91", Value(0)},
      {&kDatePicture, " 0/00/00", Value(0)},
      {&kDatePicture, "  /  /  ", Value(0)},
      {&kDatePicture, "", Value(0)},
      {&kDatePicture, " 3/05", Value(0)},
      {&kDatePicture, "3/5/91", Value(date(3, 5, 1991))},
      {&kLongDatePicture, "September 21, 1990   ", Value(date(9, 21, 1990))},
      {&kLongDatePicture, "march 5, 1991", Value(date(3, 5, 1991))},
      {&kLongDatePicture, "Smarch 5, 1991", Value(0)},
      {&kTimePicture, "12:07AM", Value(time(0, 7))},
      {&kTimePicture, "12:00PM", Value(time(12, 0))},
      {&kTimePicture, " 2:45PM", Value(time(14, 45))},
      {&kTimePicture, "11:59PM", Value(time(23, 59))},
      {&kTimePicture, " 9:15AM", Value(time(9, 15))},
      {&kTimePicture, "  :  XM", Value(0)},
      {&kTimePicture, "13:00PM", Value(0)},
      {&kTimePicture, "12:60AM", Value(0)},
      {&kCartNumberPicture, "  7", Value(7)},
      {&kCartNumberPicture, "999", Value(999)},
      {&kCartNumberPicture, "   ", Value(0)},
      {&kCartNumberPicture, " -7", Value(-7)},
      {&kCartNumberPicture, "***", Value(0)},
      {&kCartNumberPicture, "1", Value(100)},  // blanks count as 0, also past the end of the text
      {&kMemoryPicture, "  1,234", Value(1234)},
      {&kMemoryPicture, "999,999", Value(999999)},
      {&kLengthPicture, " 1:30", Value(130)},
      {&kLengthPicture, "  :30", Value(30)},
      {&kLengthPicture, "  : 5", Value(5)},
      {&kLengthPicture, " 1:  ", Value(100)},
      {&kLengthPicture, "10: 5", Value(1005)},
      {&kLengthPicture, "  :  ", Value(0)},
      {&kLengthPicture, "01:30", Value(130)},
      {&kPhonePicture, "(212) 555-1234", Value(2125551234)},
      {&kPhonePicture, "(   ) 555-1234", Value(5551234)},
      {&kPhonePicture, "(   ) 000-0000", Value(0)},
      {&kPhonePicture, "(917) 555-1234", Value(9175551234.0)},
      {&kPhonePicture, "              ", Value(0)},
      {&kStringPicture<5>, "AB   ", Value("AB   ")},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.picture->template_text() << " <- '" << c.text << "'");
    Value v = read_back(c.text, *c.picture);
    // The kind is checked on its own because equality goes by the number: the phone round trip
    // further down compares REALs with values read back as LONGs.
    EXPECT_EQ(v.kind(), c.value.kind());
    EXPECT_EQ(v, c.value) << "gave " << v.as_text();
  }
}

TEST(ApplicationPictures, EveryDateOfTheTwentiethCenturyReadsBackAsItself) {
  // The picture shows two year digits and they read back as 19xx, so the range must stop at 1999:
  // 1/01/2000 would return as 1/01/1900.
  for (std::int32_t n = date(1, 1, 1900); n <= date(12, 31, 1999); ++n) {
    ASSERT_EQ(read_back(format(Value(n), kDatePicture), kDatePicture), Value(n))
        << format(Value(n), kDatePicture);
  }
  // Four year digits carry the century, so the whole valid range can be used; the step of 7
  // samples one day a week.
  for (std::int32_t n = kFirstDayNumber; n <= kLastDayNumber; n += 7) {
    ASSERT_EQ(read_back(format(Value(n), kLongDatePicture), kLongDatePicture), Value(n));
  }
}

TEST(ApplicationPictures, EveryLengthAndTimeReadsBackAsItself) {
  // 9999 is the largest value that four digit positions hold. Blanked zeros lose nothing: 5 shows
  // as "  : 5", and the blank tens place reads as 0.
  for (int v = 0; v <= 9999; ++v) {
    ASSERT_EQ(read_back(format(Value(v), kLengthPicture), kLengthPicture), Value(v))
        << format(Value(v), kLengthPicture);
  }
  for (int v = 0; v <= 999; ++v) {
    ASSERT_EQ(read_back(format(Value(v), kCartNumberPicture), kCartNumberPicture), Value(v));
  }
  // Whole minutes are used because the picture shows no seconds; 14:45:30 would come back as
  // 14:45:00.
  for (int h = 0; h < 24; ++h) {
    for (int m = 0; m < 60; ++m) {
      ASSERT_EQ(read_back(format(Value(time(h, m)), kTimePicture), kTimePicture), Value(time(h, m)))
          << format(Value(time(h, m)), kTimePicture);
    }
  }
  // Doubles, because 9999999999 does not fit a 32-bit integer. The values with zeros inside, such
  // as 2120001000, check that these keep their places.
  for (double phone : {0.0, 1.0, 5551234.0, 2125551234.0, 9999999999.0, 1000000000.0, 2120001000.0}) {
    ASSERT_EQ(read_back(format(Value(phone), kPhonePicture), kPhonePicture), Value(phone)) << phone;
  }
}

// ---- every date and time format ----

TEST(DatePictures, AllTwelveFormats) {
  struct Case {
    int format;
    char separator;
    const char* march_5_1991;
    const char* may_9_2005;
  };
  // Formats 3, 7 and 8 show the month as three capitals; format 4 writes it in full, closes up the
  // text to the left and pads it to 21 characters. Formats 9 to 12 put the year first, and 11 and
  // 12 show no separator although one is passed.
  const Case cases[] = {
      {1, '/', " 3/05/91", " 5/09/05"},       {2, '/', " 3/05/1991", " 5/09/2005"},
      {3, ',', "MAR  5,1991", "MAY  9,2005"}, {4, ',', "March 5, 1991        ", "May 9, 2005          "},
      {5, '/', " 5/03/91", " 9/05/05"},       {6, '-', " 5-03-1991", " 9-05-2005"},
      {7, ' ', " 5 MAR 91", " 9 MAY 05"},     {8, '/', " 5/MAR/1991", " 9/MAY/2005"},
      {9, '/', "91/03/05", "05/05/09"},       {10, '/', "1991/03/05", "2005/05/09"},
      {11, '/', "910305", "050509"},          {12, '/', "19910305", "20050509"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Picture p = must(Picture::date(c.format, c.separator));
    EXPECT_EQ(format(Value(date(3, 5, 1991)), p), c.march_5_1991);
    EXPECT_EQ(format(Value(date(5, 9, 2005)), p), c.may_9_2005);
    EXPECT_EQ(read_back(c.march_5_1991, p), Value(date(3, 5, 1991)));
    // Two-digit years read back in the 1900s; four-digit years as they are.
    bool two_digit = c.format == 1 || c.format == 5 || c.format == 7 || c.format == 9 || c.format == 11;
    EXPECT_EQ(read_back(c.may_9_2005, p), Value(date(5, 9, two_digit ? 1905 : 2005)));
    // Out of range: the template with blank digits; blank when zero: all blank.
    std::string empty = format(Value(0), p);
    EXPECT_EQ(empty.find_first_of("0123456789"), std::string::npos) << empty;
    EXPECT_EQ(read_back(empty, p), Value(0));
    Picture blank = must(Picture::date(c.format, c.separator, {.blank_when_zero = true}));
    EXPECT_EQ(format(Value(0), blank), std::string(static_cast<std::size_t>(blank.width()), ' '));
  }
}

TEST(DatePictures, MonthNamesAreRecognised) {
  // Reading is loose about case and separators: dec, the full name March, and blanks for slashes
  // are accepted. It is strict about where the name begins, so SMAR is refused although it
  // contains MAR.
  Picture abbreviated = must(Picture::date(8, '/'));
  EXPECT_EQ(read_back("12/dec/1999", abbreviated), Value(date(12, 12, 1999)));
  EXPECT_EQ(read_back("12/XYZ/1999", abbreviated), Value(0));
  EXPECT_EQ(read_back("12 March 1999", abbreviated), Value(date(3, 12, 1999)));
  EXPECT_EQ(read_back("12 SMAR 1999", abbreviated), Value(0));
  EXPECT_EQ(read_back(" 1/FEB/", abbreviated), Value(0));
  EXPECT_EQ(read_back("29/FEB/1900", abbreviated), Value(0));
  EXPECT_EQ(read_back("February 29, 2000", kLongDatePicture), Value(date(2, 29, 2000)));
  EXPECT_EQ(read_back("FEB 29, 2000", kLongDatePicture), Value(0));  // the long date wants the full name
}

// A template of one digit group takes a date typed with its parts run together, each format in its own order.
TEST(DatePictures, PartsRunTogetherAreTakenApartInTheFormatsOrder) {
  struct Case {
    int format;
    const char* tmpl;
    const char* typed;
    std::int32_t read;
  };
  // In format 1, "30591" is cut from the right: year 91, day 05, and the remaining 3 is the month.
  // The format decides the order, so "050391" is 5 March in format 5 but would be 3 May in format
  // 1. Where the month is spelled, the digits hold just the day and year: 0591 is day 05 of 91.
  const Case cases[] = {
      {1, "######", "030591", date(3, 5, 1991)},
      {1, "######", "30591", date(3, 5, 1991)},
      {2, "########", "03051991", date(3, 5, 1991)},
      {3, "   ######", "MAR051991", date(3, 5, 1991)},
      {4, "             ######", "March 051991", date(3, 5, 1991)},
      {5, "######", "050391", date(3, 5, 1991)},
      {6, "########", "05031991", date(3, 5, 1991)},
      {7, "      ####", "   MAR0591", date(3, 5, 1991)},
      {8, "      ######", "   MAR051991", date(3, 5, 1991)},
      {9, "######", "910305", date(3, 5, 1991)},
      {10, "########", "19910305", date(3, 5, 1991)},
      {12, "########", "19910305", date(3, 5, 1991)},
      {1, "######", "133191", 0},     // month 13
      {3, "   ######", "051991", 0},  // no month named
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " as format " + std::to_string(c.format));
    Picture p = must(Picture::date(c.tmpl, c.format, '/'));
    EXPECT_EQ(read_back(c.typed, p), Value(c.read));
  }
}

TEST(TimePictures, AllFourFormats) {
  struct Case {
    int format;
    std::int32_t t;
    const char* text;
    std::int32_t read;  // what the text reads back as
  };
  // Format 1 shows hour 0, minute 0 as 24:00, so time(0, 0, 30) looks like midnight and reads back
  // as midnight. Format 4 also shows the seconds, so 0:00:05 stays distinct and 24:00:00 is left
  // for midnight itself. Format 2 writes midnight as 00:00.
  const Case cases[] = {
      {1, time(14, 45, 30), "14:45", time(14, 45)},
      {1, time(9, 5), " 9:05", time(9, 5)},
      {1, time(0, 7), " 0:07", time(0, 7)},
      {1, kMidnight, "24:00", kMidnight},
      {1, time(0, 0, 30), "24:00", kMidnight},
      {2, time(9, 5), "09:05", time(9, 5)},
      {2, time(0, 0), "00:00", kMidnight},
      {2, time(0, 7), "00:07", time(0, 7)},
      {3, time(0, 7), "12:07AM", time(0, 7)},
      {3, time(11, 59), "11:59AM", time(11, 59)},
      {3, time(12, 0), "12:00PM", time(12, 0)},
      {3, time(13, 1), " 1:01PM", time(13, 1)},
      {4, time(14, 45, 30), "14:45:30", time(14, 45, 30)},
      {4, time(0, 7, 5), " 0:07:05", time(0, 7, 5)},
      {4, time(0, 0, 5), " 0:00:05", time(0, 0, 5)},
      {4, kMidnight, "24:00:00", kMidnight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format << " " << c.text);
    Picture p = must(Picture::time(c.format));
    EXPECT_EQ(format(Value(c.t), p), c.text);
    EXPECT_EQ(read_back(c.text, p), Value(c.read));
  }
  // The option clears the colon for 0, but -3, an invalid time that is not zero, keeps it. Hour 24
  // is accepted with minutes 00, as in the table above, yet 24:01 is refused.
  Picture blank = must(Picture::time(1, {.blank_when_zero = true}));
  EXPECT_EQ(format(Value(0), blank), "     ");
  EXPECT_EQ(format(Value(-3), blank), "  :  ");
  EXPECT_EQ(read_back("25:00", blank), Value(0));
  EXPECT_EQ(read_back("24:01", blank), Value(0));
  // A single group of four digits is divided into two for the hour and two for the minutes, in
  // both directions.
  Picture run_together = must(Picture::time("####", 2));
  EXPECT_EQ(format(Value(time(9, 5)), run_together), "0905");
  EXPECT_EQ(read_back("0905", run_together), Value(time(9, 5)));
}

// ---- numeric options beyond the application's ----

TEST(NumericPictures, DecimalsSignsAndFill) {
  const Picture decimals = must(Picture::numeric("<<#.##"));
  const Picture fraction_only = must(Picture::numeric(".##"));
  const Picture suppressed_point = must(Picture::numeric("x.##"));
  // By default the sign floats next to the first digit shown, so -7 gives "  -7". The same
  // template without floating, fixed_sign below, keeps the sign in its own position: -12 gives "-
  // 12".
  const Picture leading = must(Picture::numeric("-<<#"));
  const Picture trailing = must(Picture::numeric("<<#-"));
  // Zero is judged after rounding: 0.004 becomes 0.00 and blanks the field, while 0.005 becomes
  // 0.01 and is shown.
  const Picture blank = must(Picture::numeric("<<#.##", {.blank_when_zero = true}));
  // With floating_sign off, a comma among suppressed digits stays, as in "   , 12"; the memory
  // picture, where it is on, blanks the comma too. The fill character replaces the suppressed
  // digits, giving "000,012".
  const Picture zero_fill = must(Picture::numeric("<<<,<<#", {}, {.floating_sign = false, .fill = '0'}));
  const Picture fixed = must(Picture::numeric("<<<,<<#", {}, {.floating_sign = false}));
  const Picture fixed_sign = must(Picture::numeric("-<<#", {}, {.floating_sign = false}));
  // Rounding follows the decimal digits, half away from zero: 1.005 gives 1.01 although the
  // nearest double lies slightly below it. 999.994 still fits, but 999.995 rounds to 1000.00,
  // which does not. Without a sign position the minus is dropped, so -1.255 shows as 1.26.
  const FormatCase cases[] = {
      {&decimals, Value(1.5), "  1.50"},     {&decimals, Value(0.5), "  0.50"},
      {&decimals, Value(-1.255), "  1.26"},  {&decimals, Value(1.005), "  1.01"},
      {&decimals, Value(999.994), "999.99"}, {&decimals, Value(999.995), "******"},
      {&decimals, Value(12), " 12.00"},      {&fraction_only, Value(0.5), ".50"},
      {&fraction_only, Value(1.5), "***"},   {&suppressed_point, Value(0.25), "0.25"},
      {&leading, Value(-7), "  -7"},         {&leading, Value(7), "   7"},
      {&leading, Value(-123), "-123"},       {&trailing, Value(-7), "  7-"},
      {&trailing, Value(7), "  7 "},         {&blank, Value(0), "      "},
      {&blank, Value(0.004), "      "},      {&blank, Value(0.005), "  0.01"},
      {&zero_fill, Value(12), "000,012"},    {&fixed, Value(12), "   , 12"},
      {&fixed_sign, Value(-12), "- 12"},     {&fixed_sign, Value(12), "  12"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.picture->template_text() << " <- " << c.value.as_text());
    EXPECT_EQ(format(c.value, *c.picture), c.text);
  }
  // A typed minus counts even where the template has no place for it: " -1.50" reads as -1.5,
  // though format would show that value unsigned.
  const ReadCase reads[] = {
      {&decimals, "  1.50", Value(1.5)},  {&decimals, " -1.50", Value(-1.5)},
      {&decimals, "  1.00", Value(1)},    {&decimals, "      ", Value(0)},
      {&trailing, "  7-", Value(-7)},     {&leading, "  -7", Value(-7)},
      {&zero_fill, "000,012", Value(12)}, {&fraction_only, ".25", Value(0.25)},
  };
  for (const ReadCase& c : reads) {
    SCOPED_TRACE(::testing::Message() << c.picture->template_text() << " <- '" << c.text << "'");
    EXPECT_EQ(read_back(c.text, *c.picture), c.value);
  }
  // Wide numbers go beyond a LONG and come back as REALs.
  const Picture wide = must(Picture::numeric("<<<<<<<<<<<<#"));
  EXPECT_EQ(format(Value(1234567890123.0), wide), "1234567890123");
  Value back = read_back("1234567890123", wide);
  EXPECT_TRUE(back.is_real());
  EXPECT_EQ(back, Value(1234567890123.0));
}

TEST(Pictures, BlankWhenZeroForEveryKind) {
  // A pattern drops the fraction before the zero test, so 0.7 counts as 0 and is blanked. For a
  // string picture the kind of the value decides: the number 0 is blanked, but the text "0" is
  // kept.
  const Picture pattern = must(Picture::pattern("<<:<<", {.blank_when_zero = true}));
  const Picture text = must(Picture::string(3, {.blank_when_zero = true}));
  EXPECT_EQ(format(Value(0), pattern), "     ");
  EXPECT_EQ(format(Value(0.7), pattern), "     ");
  EXPECT_EQ(format(Value(100), pattern), " 1:  ");
  EXPECT_EQ(format(Value(0), text), "   ");
  EXPECT_EQ(format(Value("0"), text), "0  ");
}

TEST(Pictures, FormatWithoutPictureGivesPlainText) {
  // A null picture is allowed and means plain text: 0.5 has no leading zero, and the blanks around
  // a text stay.
  EXPECT_EQ(format(Value(0.5), nullptr), ".5");
  EXPECT_EQ(format(Value("  x "), nullptr), "  x ");
  EXPECT_EQ(format(Value(130), &kLengthPicture), " 1:30");
}

TEST(Pictures, EveryFormatHasExactlyTheWidth) {
  std::vector<Picture> pictures = {kDatePicture,
                                   kLongDatePicture,
                                   kTimePicture,
                                   kCartNumberPicture,
                                   kMemoryPicture,
                                   kLengthPicture,
                                   kPhonePicture,
                                   kStringPicture<20>,
                                   must(Picture::numeric("-<,<<#.##-")),
                                   must(Picture::time(4)),
                                   must(Picture::numeric("#", {}, {.floating_sign = false, .fill = '*'}))};
  for (int f = 1; f <= 12; ++f)
    pictures.push_back(must(Picture::date(f, '/')));
  // A value that suits one picture is out of range for another: 8640000 is the last time of the
  // day but no day number. The long text, the infinity, the NaN and the half-numeric "12AB" suit
  // no numeric picture.
  const Value values[] = {Value(0),          Value(1),
                          Value(-1),         Value(4),
                          Value(109211),     Value(69463),
                          Value(8640000),    Value(-2147483647 - 1),
                          Value(2147483647), Value(0.5),
                          Value(-1e300),     Value(kInf),
                          Value(kNaN),       Value(""),
                          Value("12AB"),     Value(std::string(300, '9')),
                          Value("-"),        Value("(212) 555-1234")};
  // The read_back results are discarded: the calls just have to return, for the formatted text,
  // for 400 digits that overrun the picture, and for an empty text.
  for (const Picture& p : pictures) {
    for (const Value& v : values) {
      std::string text = format(v, p);
      ASSERT_EQ(text.size(), static_cast<std::size_t>(p.width()))
          << p.template_text() << " <- " << v.as_text();
      (void)read_back(text, p);
      (void)read_back(std::string(400, '7'), p);
      (void)read_back("", p);
    }
  }
}

}  // namespace
}  // namespace quillard::values

namespace quillard::values {
namespace {

TEST(DatePictures, TwoDigitYearsReadInTheWindowOfToday) {
  // A field edited in 2026 takes two-digit years from 1976 to 2075; the plain rule takes them as 19xx.
  const int base = two_digit_year_base(2026);
  // The window starts 50 years back, 2026 - 50 = 1976, and spans 100 years up to 2075. Two digits
  // therefore name one year in it: 76 is 1976 and 75 is 2075.
  EXPECT_EQ(base, 1976);
  struct Case {
    std::string_view typed;
    int year_base;
    Date expected;
  };
  const Case cases[] = {
      {"12/22/26", base, {12, 22, 2026}}, {" 1/01/05", base, {1, 1, 2005}},  {" 1/01/00", base, {1, 1, 2000}},
      {" 2/29/00", base, {2, 29, 2000}},  {"12/31/76", base, {12, 31, 1976}}, {" 3/05/91", base, {3, 5, 1991}},
      {" 1/01/75", base, {1, 1, 2075}},   {" 1/01/05", kPlainTwoDigitYearBase, {1, 1, 1905}},
  };
  for (const Case& c : cases) {
    const Value v = read_back(c.typed, kDatePicture, c.year_base);
    EXPECT_EQ(v.as_long(), day_number(c.expected.month, c.expected.day, c.expected.year)) << c.typed;
  }
  // 2/29/00 is no date under the plain rule (1900 has no 29 February).
  EXPECT_EQ(read_back(" 2/29/00", kDatePicture).as_long(), kNoDate);
  // The window never leaves the valid years.
  EXPECT_EQ(two_digit_year_base(1820), 1801);
  // 2090 - 50 = 2040 would open a window running to 2139, so the base is held at 2000, whose 100
  // years end at 2099. At the other end, 1820 - 50 = 1770 is raised to 1801, the first valid year.
  EXPECT_EQ(two_digit_year_base(2090), 2000);
}

TEST(DatePictures, EveryDateShownWithTwoDigitsReadsBackAsItselfInItsWindow) {
  const int base = two_digit_year_base(2026);
  // base + 99 is the last year before the two digits repeat: 2076 would show as 76 and read back
  // as 1976.
  for (std::int32_t n = day_number(1, 1, base); n <= day_number(12, 31, base + 99); n += 7) {
    EXPECT_EQ(read_back(format(Value(n), kDatePicture), kDatePicture, base).as_long(), n);
  }
}

}  // namespace
}  // namespace quillard::values
