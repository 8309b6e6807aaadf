#pragma once

// The copies "CLIENT 01", "CLIENT 02" ... by COP:CLIENTKEY as the rows of a test list: what the page table
// asks of a list, but for showing a row, which each test's screen does.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "program/page_table.h"
#include "program/program.h"
#include "storage/storage.h"
#include "values/types.h"

namespace quillard::testing {

inline std::string client_name(int n) {
  return (n < 10 ? "CLIENT 0" : "CLIENT ") + std::to_string(n);
}

// Adds copies of CLIENT 01 ... CLIENT count, with the texts "TEXT 1" ...; their record numbers at the end of
// `records`.
inline void add_clients(program::Program& p, int count, std::vector<std::uint32_t>& records) {
  for (int n = 1; n <= count; ++n) {
    p.COP.clear();
    p.COP.CLIENT.assign(client_name(n));
    p.COP.MEMO.assign("TEXT " + std::to_string(n));
    storage::ADD(p.COP);
    ASSERT_EQ(p.error_code(), 0);
    records.push_back(storage::POINTER(p.COP));
  }
}

struct ClientRow {
  values::String<30> client;
  std::uint32_t record = 0;
};

class ClientRows : public program::PageRows<ClientRow> {
 public:
  explicit ClientRows(program::Program& p) : p_(p) {}

  void set_lowest() override {
    p_.COP.CLIENT.chars.fill('\0');
    p_.COP.NEEDEDBY.set(std::numeric_limits<std::int32_t>::min());
  }
  void set_highest() override {
    p_.COP.CLIENT.chars.fill('\xFF');
    p_.COP.NEEDEDBY.set(std::numeric_limits<std::int32_t>::max());
  }
  void clear_record() override { p_.COP.clear(); }
  ClientRow take_row() override { return ClientRow{p_.COP.CLIENT}; }
  void put_back(const ClientRow& row) override { p_.COP.CLIENT = row.client; }

 protected:
  ~ClientRows() = default;

  program::Program& p_;
};

}  // namespace quillard::testing
