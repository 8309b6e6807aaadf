/*
 * Checks what the failure log writes to disk and what it remembers for the running program. The
 * fixture moves into a scratch folder, where the log appears unless a failure names a file, whose
 * folder is then used. The list of failures belongs to the whole process, so it is cleared before
 * and after each test.
 */
#include "platform/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/exit.h"

namespace quillard::platform {
namespace {

namespace fs = std::filesystem;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    // The process id keeps two runs at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("quillard-log-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    clear_logged_this_run();
  }
  void TearDown() override {
    // Goes back first, so that the process is not standing in the folder being removed.
    fs::current_path(old_);
    fs::remove_all(dir_);
    clear_logged_this_run();
  }
  std::string log_text() {
    std::ifstream in(dir_ / std::string(kLogFileName));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path old_, dir_;
};

TEST_F(LogTest, AppendsOneDatedLinePerFailureAndKeepsOnlyFailuresForTheEnd) {
  log_failure("COPY.MEM", describe_errno(ENOSPC));
  log_event("PRINTER", "job 17 accepted");
  log_failure("PRINTER", "lp: not found");
  std::string text = log_text();
  // Counts whole lines with date, process id and source. All three calls reach the file, but the
  // event is missing from the list of failures.
  std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d pid \d+ [A-Z.]+: [^\n]+\n)");
  int lines = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) ++lines;
  EXPECT_EQ(lines, 3) << text;
  EXPECT_NE(text.find("COPY.MEM: no space left on the device\n"), std::string::npos);
  EXPECT_EQ(logged_this_run(), (std::vector<std::string>{"COPY.MEM: no space left on the device",
                                                         "PRINTER: lp: not found"}));
}

TEST_F(LogTest, AnUnwritableLogIsPassedOver) {
  fs::create_directory(dir_ / std::string(kLogFileName));  // a folder where the log should be
  log_failure("COPY.DAT", describe_errno(EIO));
  EXPECT_EQ(logged_this_run().size(), 1u);
}

// A run-time error that a failed system call caused logs the system's reason in the folder of the file, and
// its handler can read the cause while it runs (the admin commands print it); a cause the critical-error
// prompt has logged already is not logged twice.
TEST_F(LogTest, AHaltWithASystemCauseLogsItInTheFilesFolder) {
  fs::path data = dir_ / "data";
  fs::create_directories(data);
  SystemCause seen;
  HaltHandler previous = set_halt_handler([&](int, const std::string&, int) { seen = halt_cause(); });
  const std::string memo = (data / "COPY.MEM").string();
  // The second round says the cause is logged already, so the file must still hold exactly one
  // line.
  for (bool logged : {false, true}) {
    try {
      run_time_error(14, memo + " :14", 14, {ENOSPC, memo, logged});
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 255);
    }
  }
  // The handler refers to a local variable of this test, so it has to be replaced before that
  // variable is gone.
  set_halt_handler(previous);
  EXPECT_EQ(seen.err, ENOSPC);
  EXPECT_EQ(seen.file, memo);
  EXPECT_EQ(halt_cause().err, 0) << "the cause is gone once the handler has run";
  std::ifstream in(data / std::string(kLogFileName));
  std::stringstream text;
  text << in.rdbuf();
  std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d pid \d+ COPY.MEM: no space left on the device\n)");
  EXPECT_TRUE(std::regex_match(text.str(), line)) << text.str();
  EXPECT_FALSE(fs::exists(dir_ / std::string(kLogFileName))) << "the log is the data folder's";
  EXPECT_EQ(file_failure_text(memo, EACCES), "COPY.MEM: permission denied");
}

}  // namespace
}  // namespace quillard::platform
