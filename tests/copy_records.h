#pragma once

// Copies and pick-list names put into a station's files through the file operations, for the fixtures that need
// a folder with records in it (the copy tests, the browser view's tests).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error_codes.h"
#include "program/program.h"
#include "program_harness.h"
#include "storage/storage.h"
#include "values/dates.h"

namespace quillard::testing {

inline std::int32_t day(int month, int dd, int year) {
  return values::day_number(month, dd, year);
}

// A copy as the tests add it.
struct CopySpec {
  std::string client{};
  std::string product{};
  std::int32_t needed = 0;
  std::string salesperson{};
  std::string announcer{};
  std::string writer{};
  std::string coop{};
  std::string memo{};
  std::int32_t completed = 0;
  std::string music{};
};

inline std::uint32_t add_copy(program::Program& p, const CopySpec& c) {
  p.COP.clear();
  p.COP.CLIENT.assign(c.client);
  p.COP.PRODUCT.assign(c.product);
  p.COP.NEEDEDBY.set(c.needed);
  p.COP.SALESPERSON.assign(c.salesperson);
  p.COP.ANNOUNCER.assign(c.announcer);
  p.COP.WRITER.assign(c.writer);
  p.COP.COOP.assign(c.coop);
  p.COP.MEMO.assign(c.memo);
  p.COP.DATECOMPLE.set(c.completed);
  p.COP.MUSIC.assign(c.music);
  storage::ADD(p.COP);
  EXPECT_EQ(p.error_code(), 0);
  return storage::POINTER(p.COP);
}

inline void add_name(storage::File& file, values::String<20>& field, std::string_view name) {
  field.assign(name);
  storage::ADD(file);
  EXPECT_EQ(file.storage().error_code(), 0);
}

}  // namespace quillard::testing
