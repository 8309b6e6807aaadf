// Thousands of random adds, changes and deletes on COPY.DAT, checked after every step against a model of
// every key's entries and by the structural check; then BUILD against the same model.

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "helpers.h"
#include "storage/check.h"

namespace quillard::storage {
namespace {

using namespace testing;

// What a record should hold now. The fixed fields stay one struct so that they can be copied and
// compared whole, and the memo text stands beside them.
struct ModelRecord {
  CopyRecord record;
  std::string memo;
};

using Entries = std::vector<std::pair<std::vector<unsigned char>, std::uint32_t>>;

// Works out from the model what one key must hold: a pair of key value and record number for each
// record, without those whose value is blank unless the key indexes blanks.
Entries model_entries(const std::map<std::uint32_t, ModelRecord>& model, const KeyLayout& key) {
  Entries out;
  for (const auto& [r, m] : model) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&m.record);
    if (!key.indexes_blanks() && key.blank(bytes)) continue;
    std::vector<unsigned char> v(key.length);
    key.form(bytes, v.data());
    out.emplace_back(std::move(v), r);
  }
  // Pairs compare by key bytes first and record number second, so the tree is expected to keep
  // equal values in record number order.
  std::sort(out.begin(), out.end());
  return out;
}

// Reads the tree's entries from the first leaf along the next links. They are not sorted here, so
// comparing them with the model also tests the tree's own order.
Entries tree_entries(KeyFile& key) {
  Entries out;
  KeyPlace p;
  if (!key.first(p)) return out;
  std::size_t len = key.entry_length();
  for (std::uint32_t n = p.node; n != 0;) {
    Node leaf = key.read_node(n);
    for (std::size_t i = 0; i < leaf.count(); ++i) {
      const unsigned char* e = leaf.entry(i, len);
      // An entry is a four-byte record number, lowest byte first, and then the key value: 2C 01 00
      // 00 is record 300. The top byte is made unsigned before the shift to keep it out of an
      // int's sign bit.
      out.emplace_back(std::vector<unsigned char>(e + 4, e + len),
                       e[0] | (e[1] << 8) | (e[2] << 16) | (static_cast<std::uint32_t>(e[3]) << 24));
    }
    n = leaf.next();
  }
  return out;
}

class RandomCopies : public ::testing::Test {
 protected:
  std::string pick(const std::vector<std::string>& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng)];
  }
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  // With `all` every field below is drawn, for a new record. Without it each field is left alone
  // by chance, so that one PUT changes some fields and keeps others.
  void randomise(CopyRecord& r, std::string& memo, bool all) {
    // The short lists make equal values frequent, and several differ only in case or are blank.
    static const std::vector<std::string> clients = {"",       "Acme Feed",    "ACME FEED", "Bob's Tires",
                                                     "Zenith", "Main St Deli", "acme feed", "Lakeside Ford"};
    static const std::vector<std::string> names = {"", "JO", "jo", "MIKE", "Sue Ellen", "TOM", "ANN"};
    static const std::vector<std::string> products = {"", "TIRES", "Feed", "feed", "CARS", "DELI"};
    if (all || below(2)) r.CLIENT.assign(pick(clients));
    // One in four is 0, the others run from 72687 to 72746.
    if (all || below(3) == 0) r.NEEDEDBY.set(below(4) == 0 ? 0 : 72687 + below(60));
    if (all || below(3) == 0) r.PRODUCT.assign(pick(products));
    if (all || below(3) == 0) r.ANNOUNCER.assign(pick(names));
    if (all || below(3) == 0) r.SALESPERSON.assign(pick(names));
    if (all || below(2)) r.CUT.assign(std::to_string(below(1000)));
    if (all || below(3) == 0) {
      // A quarter are made empty, the others have 0 to 1200 characters. Letters alone are used, as
      // blanks at the end would be lost in clipped().
      int length = below(4) == 0 ? 0 : below(1201);
      memo.clear();
      for (int i = 0; i < length; ++i)
        memo += static_cast<char>('a' + below(26));
    }
  }

  // The structural check comes first and returns on a problem, so tree_entries does not follow the
  // links of a tree already known to be damaged.
  void check_all(const char* when, int step) {
    std::vector<std::string> problems = check_file(st.COP);
    ASSERT_EQ(problems, std::vector<std::string>{}) << when << " step " << step;
    for (KeyFile& key : st.COP.state.keys) {
      ASSERT_EQ(tree_entries(key), model_entries(model, key.layout))
          << when << " step " << step << " " << key.handle.name;
    }
    ASSERT_EQ(RECORDS(st.COP), model.size());
  }

  // The fixed seed repeats the same run with the same standard library, so a reported step can be
  // reached again.
  std::mt19937 rng{20261222};
  TempDir dir;
  Station st{dir.path()};
  std::map<std::uint32_t, ModelRecord> model;
};

TEST_F(RandomCopies, AddsChangesAndDeletesAgainstTheModel) {
  ASSERT_EQ(CREATE(st.COP), 0);
  ASSERT_EQ(CLOSE(st.COP), 0);
  ASSERT_EQ(SHARE(st.COP), 0);
  const int kSteps = 2500;
  for (int step = 0; step < kSteps; ++step) {
    // Below 200 records, ops 0-4 add, 5-7 change and 8-9 delete. From 200 on only 0-2 add and 3-7
    // change. An empty model leaves nothing to change, so it adds.
    int op = below(10);
    // Grow to about 150 records, then hover.
    if (model.empty() || (op < 5 && model.size() < 200) || (op < 3)) {
      ModelRecord m;
      randomise(m.record, m.memo, true);
      // The cast copies the fixed fields only, which is why the memo is assigned on its own.
      static_cast<CopyRecord&>(st.COP) = m.record;
      st.COP.MEMO.assign(m.memo);
      ADD(st.COP);
      ASSERT_EQ(st.storage.error_code(), 0);
      std::uint32_t r = POINTER(st.COP);
      // The number given to a new record must not belong to a live one.
      ASSERT_EQ(model.count(r), 0u);
      model[r] = m;
    } else {
      auto it = model.begin();
      std::advance(it, below(static_cast<int>(model.size())));
      std::uint32_t r = it->first;
      HOLD(st.COP);
      GET(st.COP, r);
      ASSERT_EQ(st.storage.error_code(), 0);
      ASSERT_EQ(std::memcmp(static_cast<CopyRecord*>(&st.COP), &it->second.record, sizeof(CopyRecord)), 0);
      ASSERT_EQ(std::string(st.COP.MEMO.clipped()), it->second.memo);
      if (op < 8) {
        // The model is changed first and then copied to the buffer, so both have the same new
        // values.
        randomise(it->second.record, it->second.memo, false);
        static_cast<CopyRecord&>(st.COP) = it->second.record;
        st.COP.MEMO.assign(it->second.memo);
        PUT(st.COP);
      } else {
        DELETE(st.COP);
        model.erase(it);
      }
      ASSERT_EQ(st.storage.error_code(), 0);
    }
    check_all("after", step);
  }
  // Every record and memo reads back as the model has it.
  for (const auto& [r, m] : model) {
    GET(st.COP, r);
    ASSERT_EQ(std::memcmp(static_cast<CopyRecord*>(&st.COP), &m.record, sizeof(CopyRecord)), 0);
    ASSERT_EQ(std::string(st.COP.MEMO.clipped()), m.memo);
  }
  ASSERT_EQ(CLOSE(st.COP), 0);
  // The keys BUILD makes must match the same model as the keys that grew one change at a time.
  ASSERT_EQ(BUILD(st.COP), 0);
  ASSERT_EQ(CLOSE(st.COP), 0);
  ASSERT_EQ(SHARE(st.COP), 0);
  check_all("rebuilt", kSteps);
}

}  // namespace
}  // namespace quillard::storage
