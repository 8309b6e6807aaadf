// Stations that start at the same moment on a folder without files, each in a process of its own, and a
// station that starts while an import creates the files: none wipes what another wrote, none is refused.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "admin/command.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/file_system.h"
#include "platform/headless_console.h"
#include "platform/settings.h"
#include "program/program.h"
#include "shell/shell.h"
#include "storage/helpers.h"

namespace quillard {
namespace {

// Runs `work` in `n` processes that start together (they wait until the parent closes a pipe) and gives their
// exit codes.
std::vector<int> at_once(int n, const std::function<int(int)>& work) {
  int gate[2];
  if (::pipe(gate) != 0) return {};
  std::vector<pid_t> children;
  for (int i = 0; i < n; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char c;
      while (::read(gate[0], &c, 1) > 0) {
      }
      int code = 99;
      try {
        code = work(i);
      } catch (...) {
        code = 98;
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  std::vector<int> codes;
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return codes;
}

// A station's start (G_OPENFILES) on the machine's clock, then `copies` copies added: 0 when all six files
// were opened shared and every copy written; 3 when the start showed a stop screen; 4 when it halted.
int start_station(const std::string& dir, int copies) {
  platform::FakeClock key_clock;
  platform::HeadlessConsole console(key_clock);
  platform::SystemClock clock;
  platform::PosixFileSystem fs;
  platform::Settings settings;
  program::ProgramOptions options;
  options.directory = dir;
  options.help_search = screen::HelpSearch{};
  try {
    program::Program p(console, clock, fs, settings, std::move(options));
    shell::G_OPENFILES(p);
    for (storage::File* f : p.files.all) {
      if (f->state.open != storage::OpenState::kShared) return 2;
    }
    for (int i = 0; i < copies; ++i) {
      p.COP.clear();
      p.COP.CLIENT.assign("STATION COPY " + std::to_string(i));
      storage::ADD(p.COP);
      if (p.error_code() != 0) return 5;
    }
    return 0;
  } catch (const platform::ScriptEnded& e) {
    std::fprintf(stderr, "a station's start stopped:\n%s\n", e.screen.c_str());
    return 3;
  } catch (const platform::ProgramExit&) {
    return 4;
  }
}

int import_copies(const std::string& dir, int rows) {
  std::ostringstream csv;
  csv << "COP:CLIENT\r\n";
  for (int i = 0; i < rows; ++i)
    csv << "IMPORTED COPY " << i << "\r\n";
  std::istringstream in(csv.str());
  std::ostringstream out, err;
  platform::PosixFileSystem fs;
  platform::SystemClock clock;
  admin::AdminContext context{fs, clock, dir, in, out, err};
  return admin::run_admin({"import", "COPY.DAT"}, context);
}

std::uint32_t copies_in(const std::string& dir) {
  storage::testing::Station st(dir);
  if (storage::SHARE(st.COP) != 0) return 0;
  return storage::RECORDS(st.COP);
}

int check(const std::string& dir) {
  std::istringstream in;
  std::ostringstream out, err;
  platform::PosixFileSystem fs;
  platform::SystemClock clock;
  admin::AdminContext context{fs, clock, dir, in, out, err};
  return admin::run_admin({"check"}, context);
}

constexpr int kRounds = 12;

TEST(ConcurrentStart, ThreeStationsOnAnEmptyFolderAllStartAndLoseNothing) {
  for (int round = 0; round < kRounds; ++round) {
    storage::testing::TempDir dir;
    std::vector<int> codes = at_once(3, [&](int) { return start_station(dir.path(), 4); });
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 0})) << "round " << round;
    EXPECT_EQ(copies_in(dir.path()), 12u) << "round " << round;
    EXPECT_EQ(check(dir.path()), 0) << "round " << round;
  }
}

TEST(ConcurrentStart, AStationAndAnImportOnAnEmptyFolderBothFinishAndLoseNothing) {
  for (int round = 0; round < kRounds; ++round) {
    storage::testing::TempDir dir;
    std::vector<int> codes = at_once(
        2, [&](int i) { return i == 0 ? start_station(dir.path(), 5) : import_copies(dir.path(), 40); });
    EXPECT_EQ(codes, (std::vector<int>{0, 0})) << "round " << round;
    EXPECT_EQ(copies_in(dir.path()), 45u) << "round " << round;
    EXPECT_EQ(check(dir.path()), 0) << "round " << round;
  }
}

}  // namespace
}  // namespace quillard
