#pragma once

// Fixtures of the backup and restore tests: a data folder made through the file operations, the files of a
// folder as bytes, the shipped outside programs and quillard run as processes, and tar archives made by hand
// (as a user's backup folder may hold them).

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "admin/tar_writer.h"
#include "platform/process.h"
#include "storage/files.h"
#include "storage/helpers.h"

namespace quillard::e2e {

using storage::testing::read_bytes;
using storage::testing::Station;
using storage::testing::TempDir;
using storage::testing::write_bytes;
using Bytes = std::vector<unsigned char>;
using admin::testing::TarWriter;

// The build folder, where quillard, BACK.EXE and REST.EXE are.
inline std::string binary_dir() {
  const char* dir = std::getenv("QUILLARD_TEST_BINARY_DIR");
  return dir != nullptr ? dir : ".";
}

inline bool on_path(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

#define QUILLARD_NEED_TAR_AND_GZIP()                                           \
  do {                                                                         \
    if (!::quillard::e2e::on_path("tar") || !::quillard::e2e::on_path("gzip")) \
      GTEST_SKIP() << "tar and gzip are needed for the backup programs";       \
  } while (0)

// The names of the program files, in a sorted set.
inline std::vector<std::string> all_program_files() {
  return {"ANNOUNCE.DAT", "ANNOUNCE.K01", "COPY.DAT",   "COPY.K01",    "COPY.K02",    "COPY.K03",
          "COPY.K04",     "COPY.K05",     "COPY.MEM",   "PRODUCT.DAT", "PRODUCT.K01", "SALESPER.DAT",
          "SALESPER.K01", "STATION.DAT",  "WRITER.DAT", "WRITER.K01"};
}

// Adds `count` copies (clients "CLIENT first" onwards), each with its ad copy text.
inline void add_copies(Station& st, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    st.COP.clear();
    st.COP.CLIENT.assign("CLIENT " + std::to_string(i));
    st.COP.PRODUCT.assign("PRODUCT " + std::to_string(i % 4));
    st.COP.ANNOUNCER.assign("ANNOUNCER " + std::to_string(i % 3));
    st.COP.SALESPERSON.assign("SALES " + std::to_string(i % 2));
    st.COP.NEEDEDBY.set(72687 + i);
    st.COP.MEMO.assign("AD COPY FOR CLIENT " + std::to_string(i) +
                       std::string(static_cast<std::size_t>(i * 37 % 900), '.'));
    ADD(st.COP);
    ASSERT_EQ(st.storage.error_code(), 0);
  }
}

// Makes the six files in `dir` as the program does and fills them: the station record, a few names in every
// pick list and `copies` copies.
inline void make_data(const std::string& dir, int copies = 12) {
  Station st(dir);
  // CREATE never empties a data file that holds anything: the files of an earlier fill go first.
  for (storage::File* f : st.files.all)
    std::filesystem::remove(dir + "/" + std::string(f->decl().name));
  for (storage::File* f : st.files.all)
    ASSERT_EQ(CREATE(*f), 0);
  for (storage::File* f : st.files.all)
    ASSERT_EQ(CLOSE(*f), 0);
  for (storage::File* f : st.files.all)
    ASSERT_EQ(SHARE(*f), 0);
  st.STA.clear();
  st.STA.STATIONNAME1.assign("WQLD RADIO");
  st.STA.AMCALLS.assign("WQLD");
  ADD(st.STA);
  for (const char* name : {"BAKER", "DAVIS", "FOX"}) {
    st.ANN.NAME.assign(name);
    ADD(st.ANN);
    st.PER.SALESPERSON.assign(name);
    ADD(st.PER);
    st.WRI.WRITER.assign(name);
    ADD(st.WRI);
    st.PRO.PRODUCT.assign(name);
    ADD(st.PRO);
  }
  add_copies(st, 1, copies);
  for (storage::File* f : st.files.all)
    ASSERT_EQ(CLOSE(*f), 0);
}

// The clients of the copies, in client order, as the program reads them.
inline std::vector<std::string> clients(const std::string& dir) {
  Station st(dir);
  std::vector<std::string> out;
  if (SHARE(st.COP) != 0) return {"(COPY.DAT: " + std::string(st.storage.error_text()) + ")"};
  SET(st.COP.CLIENTKEY);
  for (NEXT(st.COP); st.storage.error_code() == 0; NEXT(st.COP))
    out.emplace_back(st.COP.CLIENT.clipped());
  CLOSE(st.COP);
  return out;
}

// Every plain file of a folder (not its subfolders), by name.
inline std::map<std::string, Bytes> folder_files(const std::string& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_bytes(entry.path().string());
  }
  return files;
}

// How two sets of files differ, one name at a time ("" when they are the same); shorter than a dump of bytes.
inline std::string differences(const std::map<std::string, Bytes>& got,
                               const std::map<std::string, Bytes>& want) {
  std::string out;
  for (const auto& [name, bytes] : got) {
    auto it = want.find(name);
    if (it == want.end()) {
      out += name + " is extra; ";
    } else if (it->second != bytes) {
      out += name + " differs; ";
    }
  }
  for (const auto& [name, bytes] : want) {
    if (got.count(name) == 0) out += name + " is missing; ";
  }
  return out;
}

// Everything in a folder, subfolders and hidden entries included, by name.
inline std::vector<std::string> folder_entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct ProgramRun {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Runs `program` with `args` in `cwd`, `input` on its standard input, the environment changed by `env` (an
// empty value removes the variable).
inline ProgramRun run(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::string& input = {},
                      const std::vector<std::pair<std::string, std::string>>& env = {}) {
  ProgramRun result;
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return result;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    for (const auto& [name, value] : env) {
      if (value.empty()) {
        ::unsetenv(name.c_str());
      } else {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  if (!input.empty()) {
    [[maybe_unused]] ssize_t n = ::write(in[1], input.data(), input.size());
  }
  ::close(in[1]);
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    result.output.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// The members of a gzip-compressed tar archive, as tar lists them.
inline std::vector<std::string> archive_members(const std::string& archive) {
  ProgramRun listing = run("/bin/sh", {"-c", "tar -tzf \"$0\" | sort", archive}, "/");
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < listing.output.size()) {
    std::size_t end = listing.output.find('\n', start);
    if (end == std::string::npos) end = listing.output.size();
    if (end > start) names.push_back(listing.output.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Writes `tar` compressed with gzip into `path`.
inline void write_gzip_of(const Bytes& tar, const std::string& path) {
  std::string plain = path + ".plain";
  write_bytes(plain, tar);
  ProgramRun r = run("/bin/sh", {"-c", "gzip -c < \"$0\" > \"$1\"", plain, path}, "/");
  ASSERT_EQ(r.status, 0) << r.output;
  std::filesystem::remove(plain);
}

// Writes the archive, with its end blocks, compressed with gzip into `path`.
inline void write_gzip(const TarWriter& tar, const std::string& path) {
  write_gzip_of(tar.finish(), path);
}

}  // namespace quillard::e2e
