#include "platform/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace quillard::platform {
namespace {

namespace fs = std::filesystem;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("quillard-log-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
    clear_logged_this_run();
  }
  void TearDown() override {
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

}  // namespace
}  // namespace quillard::platform
