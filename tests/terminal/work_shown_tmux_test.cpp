// The real program in tmux: what it shows while it works reaches the terminal (the file opening and key
// rebuilding messages while another station holds a file), and an outside program starts on a blank screen
// with the cursor at row 25, column 1. Skipped where tmux is not installed.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tmux_harness.h"

namespace quillard {
namespace {

using namespace testing;

// A header lock on byte 0 of a data file, as another station's operation takes it: the program's open of that
// file waits until it is given up.
class HeaderLock {
 public:
  explicit HeaderLock(const fs::path& file) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    locked_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~HeaderLock() { release(); }
  HeaderLock(const HeaderLock&) = delete;
  HeaderLock& operator=(const HeaderLock&) = delete;

  bool locked() const { return locked_; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

std::string row_of(Tmux& t, int row) {
  std::vector<std::string> rows = lines(t.screen());
  return static_cast<std::size_t>(row) <= rows.size() ? rows[static_cast<std::size_t>(row - 1)] : "";
}

// Waits until screen row `row` shows `text`.
bool row_shows(Tmux& t, int row, const std::string& text, int ms = 5000) {
  if (!t.wait_for(text, true, ms)) return false;
  return row_of(t, row).find(text) != std::string::npos;
}

// A data folder set up by a first start of the program (the files created, the station set up, q), with an
// outside program BACK.EXE of our own found first along PATH: it waits for a line, showing nothing.
class WorkShownInTmux : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    if (stopped()) return;
    const std::string& binary = binary_;
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    {
      std::ofstream back(bin / "BACK.EXE");
      back << "#!/bin/sh\nread -r answer\n";
    }
    fs::permissions(bin / "BACK.EXE", fs::perms::owner_all);
    data_ = dir_ / "data";
    fs::create_directories(data_);
    run_ = "cd " + shell_quote(data_.string()) + " && PATH=" + shell_quote(bin.string()) +
           ":$PATH QUILLARD_TERM_COLOURS=16 " + shell_quote(binary);

    Tmux t("env PS1='$ ' sh");
    ASSERT_TRUE(t.wait_for("$"));
    t.type(run_);
    t.send("Enter");
    ASSERT_TRUE(t.wait_for("Record will be Added")) << t.screen();
    t.fill_station_form();
    ASSERT_TRUE(t.wait_for("WQLD RADIO")) << t.screen();
    t.send("q");
    ASSERT_TRUE(t.wait_for("WQLD RADIO", false, 10000)) << t.screen();
  }

  // Starts the program from a shell whose screen shows `before`.
  void start(Tmux& t, const std::string& before) {
    ASSERT_TRUE(t.wait_for("$"));
    t.type("clear; echo " + before + "; " + run_);
    t.send("Enter");
  }

  fs::path data_;
  std::string run_;
};

TEST_F(WorkShownInTmux, TheFileOpeningAndRebuildingMessagesAreShownWhileTheWorkRuns) {
  fs::remove(data_ / "WRITER.K01");
  // Another station holds the announcer and product files at the moment the program opens them.
  HeaderLock announcers(data_ / "ANNOUNCE.DAT");
  HeaderLock products(data_ / "PRODUCT.DAT");
  ASSERT_TRUE(announcers.locked());
  ASSERT_TRUE(products.locked());
  Tmux t("env PS1='$ ' sh");
  start(t, "BEFORE THE PROGRAM");
  EXPECT_TRUE(row_shows(t, 12, "SHARING FILE: ANNOUNCE")) << t.screen();
  announcers.release();
  EXPECT_TRUE(row_shows(t, 12, "SHARING FILE: PRODUCT")) << t.screen();
  EXPECT_NE(row_of(t, 13).find("REBUILDING KEY FILES FOR WRITER"), std::string::npos) << t.screen();
  products.release();
  ASSERT_TRUE(t.wait_for("WQLD RADIO")) << t.screen();
  EXPECT_TRUE(fs::exists(data_ / "WRITER.K01"));
}

TEST_F(WorkShownInTmux, AnOutsideProgramStartsOnABlankScreenWithTheCursorOnRow25) {
  Tmux t("env PS1='$ ' sh");
  start(t, "BEFORE THE PROGRAM");
  ASSERT_TRUE(t.wait_for("WQLD RADIO")) << t.screen();
  // Utilities, 2. Backup Data.
  t.type("U");
  t.send("Enter Down Enter");
  ASSERT_TRUE(t.wait_for("WQLD RADIO", false)) << t.screen();
  for (int waited = 0; waited < 5000 && t.modes().substr(0, 1) != "0"; waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(t.modes().substr(0, 1), "0") << "the normal screen while the command runs";
  const std::string screen = t.screen();
  EXPECT_EQ(screen.find("BEFORE THE PROGRAM"), std::string::npos) << screen;
  EXPECT_EQ(screen.find_first_not_of(" \n"), std::string::npos) << "a blank screen:\n" << screen;
  EXPECT_EQ(t.format("#{cursor_y} #{cursor_x}"), "24 0") << "row 25, column 1";
  t.send("Enter");
  ASSERT_TRUE(t.wait_for("2. Backup Data....")) << t.screen();
  t.send("Escape");
  ASSERT_TRUE(t.wait_for("2. Backup Data....", false)) << t.screen();
}

}  // namespace
}  // namespace quillard
