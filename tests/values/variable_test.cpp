/*
 * Pins how typed storage is read and written through VarRef and the helpers assign, value_of,
 * increment and add_to. A write converts the Value to the type of the variable and stores it in
 * that variable's bytes; a read turns the bytes back into a Value. The Record below supplies
 * neighbouring fields of different types, so the tests can also check that a write stays inside
 * its field, that descriptors match the storage and that a whole group moves as raw bytes.
 */
#include "values/variable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "values/picture.h"

namespace quillard::values {
namespace {

// A record buffer of the kind the storage layer declares, to check that references write only their own
// bytes.
struct Record {
  String<5> name;
  Decimal<3, 0> cart;
  Decimal<5, 0> length;
  Long date;
  Short count;
  Byte flag;
  Real rate;
  String<14> phone;
};
// The sum holds only if there is no padding between fields. Byte comparisons and group copies over
// the whole record rely on that, as padding bytes could differ between equal records.
static_assert(sizeof(Record) == 5 + 2 + 3 + 4 + 2 + 1 + 8 + 14);

TEST(VarRef, AssignsEveryTypeByTheConversionRules) {
  struct Case {
    const char* what;
    Value value;
    std::string expected;  // the variable's value afterwards, as text
  };
  const Case byte_cases[] = {
      {"300", Value(300), "44"}, {"-1", Value(-1), "255"}, {"text", Value("12AB"), "12"}};
  for (const Case& c : byte_cases) {
    Byte b;
    assign(b, c.value);
    EXPECT_EQ(value_of(b).as_text(), c.expected) << c.what;
  }
  const Case long_cases[] = {{"-2.7", Value(-2.7), "-2"},
                             {"12AB", Value("12AB"), "12"},
                             {"  7", Value("  7"), "7"},
                             {"ABC", Value("ABC"), "0"},
                             {"NaN", Value(std::numeric_limits<double>::quiet_NaN()), "0"},
                             {"inf", Value(std::numeric_limits<double>::infinity()), "0"}};
  for (const Case& c : long_cases) {
    Long l;
    // Starting from 99 shows that the 0 expected for ABC, NaN and infinity was really written and
    // is not left over.
    l.set(99);
    assign(l, c.value);
    EXPECT_EQ(value_of(l).as_text(), c.expected) << c.what;
  }
  // Numbers are turned into text first, then stored from the left like any text: 1234567 loses its
  // last two digits without an error.
  const Case string_cases[] = {{"long", Value("ABCDEFG"), "ABCDE"},
                               {"short", Value("AB"), "AB   "},
                               {"number", Value(-12), "-12  "},
                               {"real", Value(0.5), ".5   "},
                               {"too long number", Value(1234567), "12345"}};
  for (const Case& c : string_cases) {
    String<5> s;
    assign(s, c.value);
    EXPECT_EQ(s.view(), c.expected) << c.what;
    EXPECT_EQ(value_of(s).text(), c.expected) << c.what;
  }
  Short sh;
  assign(sh, Value(40000));
  EXPECT_EQ(sh.get(), -25536);
  Real r;
  assign(r, Value("2.25"));
  EXPECT_EQ(r.get(), 2.25);
  EXPECT_TRUE(value_of(r).is_real());
  Decimal<3, 0> d;
  assign(d, Value("130"));
  // Digits are packed two to a byte behind a leading half byte, 0 here, so 130 is stored as 0 1, 3
  // 0.
  EXPECT_EQ(d.bytes, (std::array<unsigned char, 2>{0x01, 0x30}));
  EXPECT_TRUE(value_of(d).is_real());
  EXPECT_EQ(value_of(d), Value(130));
}

TEST(VarRef, WritesOnlyItsOwnBytes) {
  Record rec;
  // A known pattern in every byte makes a stray write visible in the comparisons below.
  std::memset(static_cast<void*>(&rec), 0xAB, sizeof rec);
  Record before = rec;
  const std::size_t offset = offsetof(Record, cart);
  // Unlike the integer types, which wrap, a DECIMAL stops at its largest value, 999 for three
  // digits.
  VarRef(rec.cart).assign(Value(1e9));  // saturates inside its two bytes
  EXPECT_EQ(std::memcmp(&rec, &before, offset), 0);
  EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(&rec) + offset + 2,
                        reinterpret_cast<char*>(&before) + offset + 2, sizeof rec - offset - 2),
            0);
  EXPECT_EQ(rec.cart.get(), 999);
  // The name lies directly before cart, so a copy that ran past its five bytes would change cart
  // first.
  VarRef(rec.name).assign(Value(std::string(40, 'x')));
  EXPECT_EQ(rec.cart.get(), 999);
}

TEST(VarRef, DescriptorsDescribeTheStorage) {
  Record rec;
  EXPECT_EQ(VarRef(rec.name).type(), string_type(5));
  EXPECT_EQ(VarRef(rec.cart).type(), decimal_type(3, 0));
  EXPECT_EQ(VarRef(rec.cart).type().width, 2u);
  EXPECT_EQ(VarRef(rec.length).type().width, 3u);
  EXPECT_EQ(VarRef(rec.date).type(), long_type());
  EXPECT_EQ(VarRef(rec.flag).type(), byte_type());
  EXPECT_EQ(VarRef(rec.rate).type().width, 8u);
  EXPECT_EQ(VarRef(rec.date).data(), static_cast<void*>(&rec.date));
  EXPECT_EQ(VarRef::group(rec).type(), group_type(sizeof(Record)));
  // A field reached through a descriptor and an offset, as the storage layer does.
  VarRef by_offset(reinterpret_cast<unsigned char*>(&rec) + offsetof(Record, length), decimal_type(5, 0));
  // The reference knows the field only by address and descriptor, yet the typed field must read
  // back the same number.
  by_offset.assign(Value(130));
  EXPECT_EQ(rec.length.get(), 130);
}

TEST(VarRef, UnboundReferenceIsHarmless) {
  VarRef none;
  EXPECT_FALSE(none.bound());
  // With no storage behind it, a reference reads as 0 and an assignment has no effect.
  EXPECT_EQ(none.get(), Value(0));
  none.assign(Value("x"));
  EXPECT_EQ(none.stored_text(), "");
}

TEST(VarRef, GroupsCopyBytes) {
  Record a, b;
  a.name.assign("SMITH");
  a.date.set(72687);
  a.cart.set(-7);
  // The group travels as a text holding its raw bytes. The date 72687 is stored as EF 1B 01 00, so
  // the copy must go by length and not stop at a NUL.
  VarRef::group(b).assign(VarRef::group(a).get());
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  // A shorter text is padded with blanks over the whole group.
  VarRef::group(b).assign(Value("AB"));
  EXPECT_EQ(VarRef::group(b).stored_text(), "AB" + std::string(sizeof(Record) - 2, ' '));
  // A group compares as a text of its length.
  struct Pair {
    String<3> x;
    String<3> y;
  } p;
  p.x.assign("AB");
  p.y.assign("C");
  // The stored bytes are "AB " and "C  "; the blanks at the end do not affect the comparison, but
  // the one inside does.
  EXPECT_EQ(VarRef::group(p).get(), Value("AB C"));
}

TEST(VarRef, PictureStringsStoreTheFormattedValue) {
  Record rec;
  VarRef phone(rec.phone.chars.data(), picture_string_type(14, kStoredPhonePicture));
  phone.assign(Value(2125551234));
  EXPECT_EQ(rec.phone.view(), "(212) 555-1234");
  // Reading goes back through the picture and picks out the digits. Under the plain text rule the
  // opening parenthesis would make this 0.
  EXPECT_EQ(phone.get(), Value(2125551234));
  // A number beyond a LONG still keeps its digits.
  phone.assign(Value(9175551234.0));
  EXPECT_EQ(rec.phone.view(), "(917) 555-1234");
  EXPECT_EQ(phone.get(), Value(9175551234.0));
  EXPECT_EQ(format(phone.get(), kPhonePicture), "(917) 555-1234");
  // A text is copied as it is.
  phone.assign(Value("(718) 555-0000"));
  EXPECT_EQ(rec.phone.view(), "(718) 555-0000");
  EXPECT_EQ(phone.get(), Value(7185550000.0));
  // A blank field (a new installation) reads as 0 and shows through the phone picture.
  rec.phone.clear();
  EXPECT_EQ(phone.get(), Value(0));
  EXPECT_EQ(format(phone.get(), kPhonePicture), "(   ) 000-0000");
  phone.assign(Value(5551234));
  // Seven digits fill the number from the right and leave the area code blank.
  EXPECT_EQ(rec.phone.view(), "(   ) 555-1234");
}

TEST(VarRef, ArithmeticInTheDestinationType) {
  Record rec;
  rec.count.set(32767);
  // The sum is done at the width of the variable, so a SHORT goes from 32767 to -32768 and a BYTE
  // from 255 to 0.
  increment(rec.count);
  EXPECT_EQ(rec.count.get(), -32768);
  rec.flag.set(255);
  increment(rec.flag);
  EXPECT_EQ(rec.flag.get(), 0);
  decrement(rec.flag);
  EXPECT_EQ(rec.flag.get(), 255);
  rec.date.set(2147483647);
  add_to(rec.date, Value(1));
  EXPECT_EQ(rec.date.get(), -2147483647 - 1);
  rec.date.set(72687);
  add_to(rec.date, Value(2.9));  // 32-bit integer arithmetic: the operand towards zero
  EXPECT_EQ(rec.date.get(), 72689);
  rec.rate.set(1.5);
  add_to(rec.rate, Value(2.25));
  EXPECT_EQ(rec.rate.get(), 3.75);
  rec.length.set(130);
  subtract_from(rec.length, Value(0.4));  // REAL arithmetic, then rounded into the DECIMAL
  // 130 - 0.4 = 129.6 rounds back up to 130, while the next step's 130 - 0.6 = 129.4 rounds to
  // 129. Cutting the fraction would give 129 both times.
  EXPECT_EQ(rec.length.get(), 130);
  subtract_from(rec.length, Value(0.6));
  EXPECT_EQ(rec.length.get(), 129);
  rec.name.assign("41");
  // The text is read as a number, increased and written back as text, padded to its size again.
  increment(rec.name);
  EXPECT_EQ(rec.name.view(), "42   ");
  String<10> half;
  half.assign("1");
  // A text destination calculates in reals; integer arithmetic would drop the .5 and leave 1.
  add_to(half, Value(0.5));
  EXPECT_EQ(half.view(), "1.5       ");
}

TEST(VarRef, CompareVariablesOfDifferentTypes) {
  Record rec;
  rec.name.assign("130");
  rec.cart.set(130);
  rec.date.set(130);
  // One side is a number here, so the text "130  " is read as 130 and its padding plays no part.
  EXPECT_EQ(value_of(rec.name), value_of(rec.cart));
  EXPECT_EQ(value_of(rec.cart), value_of(rec.date));
  String<8> longer;
  longer.assign("130");
  EXPECT_EQ(value_of(rec.name), value_of(longer));  // trailing blanks never count
}

}  // namespace
}  // namespace quillard::values
