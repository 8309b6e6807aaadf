// The admin commands as the built program, in real processes: two imports into one folder at the same time,
// then check and an export round trip.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "built_program.h"
#include "storage/helpers.h"

namespace quillard {
namespace {

using testing::quillard_binary;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The program run in `folder` with standard input from `input` and its output into files beside it.
class Program {
 public:
  Program(const std::string& folder, const std::vector<std::string>& args, const std::string& input,
          const std::string& tag)
      : out_(folder + "/../" + tag + ".out"), err_(folder + "/../" + tag + ".err") {
    std::string binary = quillard_binary();
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      int in = ::open(input.c_str(), O_RDONLY);
      int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0) ::_exit(126);
      ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
      std::vector<char*> argv{binary.data()};
      std::vector<std::string> copies = args;
      for (std::string& a : copies)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(binary.c_str(), argv.data());
      ::_exit(127);
    }
  }
  // The exit code, once the program has ended.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The wait of at most `ms` milliseconds for the program's end: its wait status, or nothing when it still
  // runs.
  std::optional<int> wait_for(int ms) {
    for (int waited = 0; waited <= ms; waited += 10) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return status;
      ::usleep(10'000);
    }
    return std::nullopt;
  }
  void signal(int sig) { ::kill(pid_, sig); }
  std::string out() const { return read_file(out_); }
  std::string err() const { return read_file(err_); }

 private:
  pid_t pid_ = -1;
  std::string out_, err_;
};

// A folder for the data and, beside it, the inputs and outputs of the programs.
struct Place {
  Place() {
    std::filesystem::create_directory(data);
    write_file(empty, "");
  }
  int run(const std::vector<std::string>& args, const std::string& input, std::string* out = nullptr,
          std::string* err = nullptr) {
    Program p(data, args, input, "run");
    int code = p.wait();
    if (out != nullptr) *out = p.out();
    if (err != nullptr) *err = p.err();
    return code;
  }

  storage::testing::TempDir dir;
  std::string data = dir.file("data");
  std::string empty = dir.file("empty.csv");
};

// 2,000 copies of one station: each client named once, memos from empty to full length.
std::string copies_of(const std::string& station, std::set<std::string>& clients) {
  std::ostringstream csv;
  csv << "COP:CLIENT,COP:PRODUCT,COP:NEEDEDBY,COP:LENGTH,COP:ANNOUNCER,MEMO\r\n";
  for (int i = 0; i < 2000; ++i) {
    std::string client = station + " client " + std::to_string(i);
    clients.insert(client);
    csv << client << ",Product " << i % 17 << "," << (i % 12) + 1 << "/" << (i % 28) + 1 << "/1991," << i % 90
        << ",Voice " << i % 5 << ",\""
        << std::string(static_cast<std::size_t>(i * 53 % 1201), static_cast<char>('a' + i % 26)) << "\"\r\n";
  }
  return csv.str();
}

TEST(AdminProcesses, TwoImportsAtOnceIntoOneFolder) {
  ASSERT_FALSE(quillard_binary().empty()) << "QUILLARD_TEST_BINARY_DIR is not set";
  Place place;
  // The five small files made by imports of nothing; COPY.DAT is made by whichever import comes first.
  struct Small {
    const char* file;
    const char* header;
  } smalls[] = {{"ANNOUNCE", "ANN:NAME"},
                {"SALESPER", "PER:SALESPERSON"},
                {"STATION", "STA:PHONE"},
                {"WRITER", "WRI:WRITER"},
                {"PRODUCT", "PRO:PRODUCT"}};
  for (const Small& small : smalls) {
    write_file(place.dir.file("header.csv"), std::string(small.header) + "\r\n");
    ASSERT_EQ(place.run({"import", small.file}, place.dir.file("header.csv")), 0) << small.file;
  }
  std::set<std::string> clients;
  write_file(place.dir.file("a.csv"), copies_of("Station A", clients));
  write_file(place.dir.file("b.csv"), copies_of("Station B", clients));

  Program a(place.data, {"import", "COPY.DAT"}, place.dir.file("a.csv"), "a");
  Program b(place.data, {"import", "COPY.DAT"}, place.dir.file("b.csv"), "b");
  int code_a = a.wait(), code_b = b.wait();
  EXPECT_EQ(code_a, 0) << a.err();
  EXPECT_EQ(code_b, 0) << b.err();
  EXPECT_EQ(a.out(), "quillard import: 2000 records added to COPY.DAT, 0 rows refused\n");
  EXPECT_EQ(b.out(), "quillard import: 2000 records added to COPY.DAT, 0 rows refused\n");

  std::string out;
  EXPECT_EQ(place.run({"check"}, place.empty, &out), 0) << out;
  EXPECT_EQ(out, "quillard check: no problems in 6 data files\n");

  std::string exported, err;
  ASSERT_EQ(place.run({"export", "COPY"}, place.empty, &exported, &err), 0) << err;
  std::istringstream rows(exported);
  std::string line;
  std::getline(rows, line);
  std::multiset<std::string> seen;
  while (std::getline(rows, line))
    seen.insert(line.substr(1, line.find(',', 1) - 1));
  EXPECT_EQ(seen.size(), 4000u);
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), clients) << "every row once";

  // An export of what an import of that export wrote gives back the same rows.
  write_file(place.dir.file("exported.csv"), exported);
  Place second;
  ASSERT_EQ(second.run({"import", "copy"}, place.dir.file("exported.csv"), &out, &err), 0) << err;
  std::string again;
  ASSERT_EQ(second.run({"export", "copy"}, second.empty, &again), 0);
  EXPECT_EQ(again, exported);
}

// Another program holds the header lock of COPY.DAT: export says after two seconds what it waits for and that
// Ctrl-C stops it, and Ctrl-C does.
TEST(AdminProcesses, AWaitForTheHeaderLockIsNamedAndCtrlCStopsIt) {
  ASSERT_FALSE(quillard_binary().empty());
  Place place;
  write_file(place.dir.file("one.csv"), "COP:CLIENT\r\nACME\r\n");
  ASSERT_EQ(place.run({"import", "COPY.DAT"}, place.dir.file("one.csv")), 0);
  int fd = ::open((place.data + "/COPY.DAT").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);

  Program exporting(place.data, {"export", "COPY.DAT"}, place.empty, "export");
  const std::string said =
      "quillard export: waiting for COPY.DAT, whose header lock another station or program holds; Ctrl-C "
      "stops the wait\n";
  bool named = false;
  for (int waited = 0; waited < 6000 && !named; waited += 20) {
    named = exporting.err() == said;
    ::usleep(20'000);
  }
  EXPECT_TRUE(named) << exporting.err();
  exporting.signal(SIGINT);
  std::optional<int> status = exporting.wait_for(3000);
  ::close(fd);
  if (!status) {
    exporting.signal(SIGKILL);
    exporting.wait();
  }
  ASSERT_TRUE(status.has_value()) << "Ctrl-C did not stop the wait";
  EXPECT_TRUE(WIFSIGNALED(*status) || (WIFEXITED(*status) && WEXITSTATUS(*status) != 0));
  EXPECT_EQ(exporting.out(), "") << "nothing was exported";
}

TEST(AdminProcesses, UsageErrorsAndHelp) {
  ASSERT_FALSE(quillard_binary().empty());
  Place place;
  std::string out, err;
  EXPECT_EQ(place.run({"export"}, place.empty, &out, &err), 2);
  EXPECT_NE(err.find("usage: quillard"), std::string::npos) << err;
  EXPECT_EQ(place.run({"check", "--force"}, place.empty, &out, &err), 2);
  EXPECT_EQ(place.run({"--help"}, place.empty, &out, &err), 0);
  EXPECT_NE(out.find("quillard check [--repair]"), std::string::npos) << out;
  EXPECT_EQ(place.run({"check"}, place.empty, &out, &err), 1);
  EXPECT_NE(out.find("COPY.DAT: missing"), std::string::npos) << out;
}

}  // namespace
}  // namespace quillard
