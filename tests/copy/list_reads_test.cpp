// Over a few hundred copies a list reads only about a page of copies for each movement: the file is read
// through its key around the page, never walked whole; the needed-date list of one date reads only the
// copies of that date.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"

namespace quillard::testing {
namespace {

// Passes every call to the real file system and counts the copy records read (a slot of COPY.DAT is 206
// bytes: its 5-byte header and 201 bytes of copy).
class CountingFileSystem final : public platform::ForwardingFileSystem {
 public:
  CountingFileSystem() : ForwardingFileSystem(posix_) {}

  std::uint64_t records() const { return records_; }

  long pread(int fd, void* buffer, std::size_t n, std::int64_t offset) override {
    if (n == 206) ++records_;
    return ForwardingFileSystem::pread(fd, buffer, n, offset);
  }

 private:
  platform::PosixFileSystem posix_;
  std::uint64_t records_ = 0;
};

constexpr int kCopies = 400;
constexpr int kDates = 20;  // the copies are needed on 20 dates, 20 on each

std::string client_name(int i) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "CLIENT %04d", i);
  return buffer;
}

class ListReadsTest : public ::testing::Test {
 protected:
  ListReadsTest() {
    {
      Station builder(folder.path());
      open_files(*builder.p);
      for (int i = 1; i <= kCopies; ++i)
        add_copy(*builder.p, {.client = client_name(i), .needed = day(10, 1 + (i * 7) % kDates, 1991)});
    }
    program::ProgramOptions options;
    options.directory = folder.path();
    options.help_search = screen::HelpSearch{};
    p = std::make_unique<program::Program>(console, clock, fs, settings, std::move(options));
    open_files(*p);
    p->ui.set_default_help("TESTHELP");
    p->ui.set_help_hook([this](std::string_view) {
      reads.push_back(fs.records());
      firsts.push_back(values::clip(console.text(7, first_col, 30)));
      std::vector<std::string> page;
      for (int r = 7; r <= 21; ++r)
        page.push_back(console.text(r, 6, 8));
      dates.push_back(page);
    });
  }

  // The copies read between the pictures n - 1 and n.
  std::uint64_t between(std::size_t n) const { return reads[n] - reads[n - 1]; }

  DataFolder folder;
  platform::FakeClock clock{platform::DateTime{1991, 10, 21, 9, 30, 0, 0}};
  platform::HeadlessConsole console{clock};
  CountingFileSystem fs;
  platform::Settings settings;
  std::unique_ptr<program::Program> p;
  int first_col = 4;
  std::vector<std::uint64_t> reads;
  std::vector<std::string> firsts;
  std::vector<std::vector<std::string>> dates;  // the date column of the needed-date list
};

TEST_F(ListReadsTest, EachMovementReadsAboutAPage) {
  struct Step {
    const char* title;
    std::vector<int> keys;
    bool typed;
    const char* typing;
    std::string first;  // the client on row 1 afterwards
  };
  const Step steps[] = {
      {"PgDn", {key::kPgDn}, false, "", client_name(16)},
      {"PgDn again", {key::kPgDn}, false, "", client_name(31)},
      {"Down on the last row", {key::kEnd, key::kDown}, false, "", client_name(32)},
      {"PgUp", {key::kPgUp}, false, "", client_name(17)},
      {"Ctrl-PgDn", {key::kCtrlPgDn}, false, "", client_name(kCopies - 14)},
      {"the locator", {}, true, "CLIENT 02", client_name(200)},
      {"Ctrl-PgUp", {key::kCtrlPgUp}, false, "", client_name(1)},
  };
  console.key(key::kF1);
  for (const Step& s : steps) {
    for (int k : s.keys)
      console.key(k);
    if (s.typed) console.type(s.typing);
    console.key(key::kF1);
  }
  console.key(key::kEsc);
  std::uint64_t before = fs.records();
  try {
    copy::COMPANYNAME(*p);
  } catch (const platform::ScriptEnded& e) {
    FAIL() << e.screen;
  }
  ASSERT_EQ(reads.size(), std::size(steps) + 1);
  std::printf("[ figures  ] first page of %d copies: %llu copies read\n", kCopies,
              static_cast<unsigned long long>(reads[0] - before));
  EXPECT_LE(reads[0] - before, 16u);
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(steps[i].title);
    EXPECT_EQ(firsts[i + 1], steps[i].first);
    std::printf("[ figures  ] %-22s %llu copies read\n", steps[i].title,
                static_cast<unsigned long long>(between(i + 1)));
    EXPECT_LE(between(i + 1), 2u * 15u + 4u);
  }
}

TEST_F(ListReadsTest, TheNeededDateListOfOneDateReadsOnlyThatDate) {
  p->all_dates.assign("N");
  p->last_needed_date.set(day(10, 11, 1991));
  first_col = 20;
  console.key(key::kF1).key(key::kPgDn).key(key::kF1).key(key::kCtrlPgDn).key(key::kF1).key(key::kEsc);
  std::uint64_t before = fs.records();
  try {
    copy::DATENEEDED(*p);
  } catch (const platform::ScriptEnded& e) {
    FAIL() << e.screen;
  }
  ASSERT_EQ(reads.size(), 3u);
  std::printf("[ figures  ] one date of %d: first page %llu, PgDn %llu, Ctrl-PgDn %llu copies read\n", kDates,
              static_cast<unsigned long long>(reads[0] - before), static_cast<unsigned long long>(between(1)),
              static_cast<unsigned long long>(between(2)));
  // 20 copies on that date: a page of 15, and one read past the date ends the list.
  EXPECT_LE(reads[0] - before, 16u);
  EXPECT_LE(between(1), 2u * 15u + 4u);
  EXPECT_LE(between(2), 2u * 15u + 4u);
  // Every row shows a copy of that date.
  for (const auto& page : dates)
    EXPECT_EQ(page, std::vector<std::string>(15, "10/11/91"));
}

}  // namespace
}  // namespace quillard::testing
