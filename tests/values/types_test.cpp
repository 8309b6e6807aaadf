/*
 * Pins the byte layout of the storage types: integers lie low byte first in two's complement, and
 * strings are cut or blank-padded to their fixed size.
 */
#include "values/types.h"

#include <gtest/gtest.h>

namespace quillard::values {
namespace {

TEST(StorageTypes, IntegersAreLittleEndian) {
  Long l;
  l.set(-2);
  EXPECT_EQ(l.bytes, (std::array<unsigned char, 4>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(l.get(), -2);
  Short s;
  s.set(0x1234);
  EXPECT_EQ(s.bytes, (std::array<unsigned char, 2>{0x34, 0x12}));
  s.set(-32768);
  EXPECT_EQ(s.get(), -32768);
}

TEST(StorageTypes, StringsAreCutAndPadded) {
  String<5> s;
  // Blank already, before anything is assigned.
  EXPECT_EQ(s.view(), "     ");
  s.assign("ABCDEFG");
  EXPECT_EQ(s.view(), "ABCDE");
  s.assign("AB");
  EXPECT_EQ(s.view(), "AB   ");
  EXPECT_EQ(s.clipped(), "AB");
}

}  // namespace
}  // namespace quillard::values
