// A browse over a file of 100,000 names reads only about a page of records for each movement: the file is
// read through its key around the page, never walked whole.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "picklists/picklists.h"

namespace quillard::testing {
namespace {

// Passes every call to the real file system and counts the reads by what they read: data file headers (85
// bytes), key nodes (512 bytes) and records (a 5-byte slot header and 20 bytes of name).
class CountingFileSystem final : public platform::ForwardingFileSystem {
 public:
  struct Reads {
    std::uint64_t all = 0;
    std::uint64_t headers = 0;
    std::uint64_t nodes = 0;
    std::uint64_t records = 0;
    std::uint64_t calls = 0;  // every call, reads or not
  };

  CountingFileSystem() : ForwardingFileSystem(posix_) {}

  Reads reads() const {
    Reads r = reads_;
    r.calls = calls();
    return r;
  }

  long pread(int fd, void* buffer, std::size_t n, std::int64_t offset) override {
    ++reads_.all;
    if (n == 85) ++reads_.headers;
    if (n == 512) ++reads_.nodes;
    if (n == 25) ++reads_.records;
    return ForwardingFileSystem::pread(fd, buffer, n, offset);
  }

 private:
  platform::PosixFileSystem posix_;
  Reads reads_;
};

// The number of names in the file.
int name_count() {
  return 100'000;
}

std::string nth_name(int i) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "NAME %06d", i);
  return buffer;
}

class LargeFileTest : public ::testing::Test {
 protected:
  // The file is built once for the suite, with ADD in a loop on a file open for this station alone.
  static void SetUpTestSuite() {
    folder_ = new DataFolder;
    auto start = std::chrono::steady_clock::now();
    Station builder(folder_->path());
    program::Program& p = *builder.p;
    ASSERT_EQ(storage::CREATE(p.WRI), 0);
    for (int i = 1; i <= name_count(); ++i) {
      p.WRI.WRITER.assign(nth_name(i));
      storage::ADD(p.WRI);
      ASSERT_EQ(p.error_code(), 0);
    }
    storage::CLOSE(p.WRI);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("[ built    ] %d names in %lld ms\n", name_count(), static_cast<long long>(ms.count()));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  LargeFileTest() {
    p = std::make_unique<program::Program>(console, clock, fs, settings, options());
    open_shared(p->WRI);
    p->ui.set_help_hook([this](std::string_view) { snapshots.push_back({fs.reads(), first_name()}); });
  }

  static program::ProgramOptions options() {
    program::ProgramOptions o;
    o.directory = folder_->path();
    o.help_search = screen::HelpSearch{};
    return o;
  }

  std::string first_name() const {
    return values::clip(console.text(kWriterLook.list_top, kWriterLook.name_col, 20));
  }

  struct Snapshot {
    CountingFileSystem::Reads reads;
    std::string first;
  };
  // What was read between snapshot i - 1 and snapshot i.
  CountingFileSystem::Reads between(std::size_t i) const {
    const auto& a = snapshots[i - 1].reads;
    const auto& b = snapshots[i].reads;
    return {b.all - a.all, b.headers - a.headers, b.nodes - a.nodes, b.records - a.records,
            b.calls - a.calls};
  }

  static DataFolder* folder_;
  platform::FakeClock clock{platform::DateTime{1991, 10, 21, 9, 30, 0, 0}};
  platform::HeadlessConsole console{clock};
  CountingFileSystem fs;
  platform::Settings settings;
  std::unique_ptr<program::Program> p;
  std::vector<Snapshot> snapshots;
};

DataFolder* LargeFileTest::folder_ = nullptr;

TEST_F(LargeFileTest, PagingAndTheLocatorReadOnlyAboutAPage) {
  const int n = name_count();
  console.key(key::kF1).key(key::kPgDn).key(key::kF1).key(key::kCtrlPgDn).key(key::kF1);
  console.type("name 05").key(key::kF1).key(key::kCtrlPgUp).key(key::kF1).key(key::kEsc);
  Outcome out;
  try {
    picklists::WRITERLOOK(*p);
    out.returned = true;
  } catch (const platform::ScriptEnded& e) {
    out.screen = e.screen;
  }
  ASSERT_TRUE(out.returned) << out.screen;
  ASSERT_EQ(snapshots.size(), 5u);
  EXPECT_EQ(snapshots[0].first, nth_name(1));
  EXPECT_EQ(snapshots[1].first, nth_name(12));
  EXPECT_EQ(snapshots[2].first, nth_name(n - 10));
  // The first name from "NAME 05" on (with fewer names, the last page).
  EXPECT_EQ(snapshots[3].first, nth_name(n >= 50'010 ? 50'000 : n - 10));
  EXPECT_EQ(snapshots[4].first, nth_name(1));

  const char* steps[] = {"PgDn", "Ctrl-PgDn", "locator \"name 05\"", "Ctrl-PgUp"};
  for (std::size_t i = 1; i < snapshots.size(); ++i) {
    CountingFileSystem::Reads r = between(i);
    std::printf("[ reads    ] %-20s %3llu reads: %3llu records, %3llu key nodes, %3llu headers; %llu calls\n",
                steps[i - 1], static_cast<unsigned long long>(r.all),
                static_cast<unsigned long long>(r.records), static_cast<unsigned long long>(r.nodes),
                static_cast<unsigned long long>(r.headers), static_cast<unsigned long long>(r.calls));
    // A page is 11 names: each step reads at most a few pages' worth of records and a few nodes per name,
    // nothing like the file's 100,000 records and 5,000 leaves.
    EXPECT_LE(r.records, 40u) << steps[i - 1];
    EXPECT_LE(r.nodes, 60u) << steps[i - 1];
    EXPECT_LE(r.all, 200u) << steps[i - 1];
  }
}

}  // namespace
}  // namespace quillard::testing
