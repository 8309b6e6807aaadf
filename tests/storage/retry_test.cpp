// The retried open of a start-up: what it tries again, how often, and what it lets through at once.

#include "helpers.h"

namespace quillard::storage {
namespace {

using namespace testing;

TEST(RetryOpen, TriesAgainWhatAnotherStationMayBeWritingAndNothingElse) {
  struct Case {
    const char* what;
    int halt_code;  // the halt of every try, 0: none (the try gives code 5)
    int os_error;   // the system's error of the halt
    int tries;      // tries made
    bool halts;     // the retry ends in that halt
  } cases[] = {
      {"a refusal is tried again about five seconds", 0, 0, 50, false},
      {"a header cut short (another station writing it)", platform::kInvalidDataFile, 0, 50, true},
      {"a rebuild refused while another station has the file", platform::kAccessDenied, 0, 50, true},
      {"a failed read is not waited out", platform::kAccessDenied, platform::kAccessDenied, 1, true},
      {"a full disk is not waited out", 39, 39, 1, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Station st(dir.path());
    int tries = 0;
    std::int64_t start = st.clock.monotonic_ms();
    auto h = halts([&] {
      retry_open(
          st.WRI,
          [&] {
            ++tries;
            if (c.halt_code != 0) halt(c.halt_code, "WRITER.DAT", c.os_error);
            return platform::kAccessDenied;
          },
          [](int code) { return code == 0; });
    });
    EXPECT_EQ(tries, c.tries) << c.what;
    EXPECT_EQ(h.has_value(), c.halts) << c.what;
    if (h) {
      EXPECT_EQ(h->code, c.halt_code) << c.what;
    }
    std::int64_t waited = st.clock.monotonic_ms() - start;
    if (c.tries == 50) {
      EXPECT_GE(waited, 49 * 50) << c.what;
      EXPECT_LE(waited, 49 * 150) << c.what;
    }
  }
}

TEST(RetryOpen, ReturnsAtOnceWhenTheTryIsTheAnswer) {
  TempDir dir;
  Station st(dir.path());
  int tries = 0;
  int code = retry_open(
      st.WRI, [&] { return ++tries < 3 ? platform::kAccessDenied : 0; }, [](int c) { return c == 0; });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(tries, 3);
}

}  // namespace
}  // namespace quillard::storage
