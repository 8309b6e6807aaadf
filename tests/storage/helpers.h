#pragma once

// Fixtures of the storage tests: a fresh folder, a station on it, and a way to catch a run-time halt.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/file_system.h"
#include "storage/files.h"
#include "storage/storage.h"

namespace quillard::storage::testing {

// A temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillard-storage-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    path_ = mkdtemp(buffer.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::vector<unsigned char> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint16_t le16(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// A handler installed for a scope with its setter (set_halt_handler, set_critical_error_handler): the one
// before it is put back when the scope ends, however it ends (a failed assertion returns from the test).
template <typename Handler>
class ScopedHandler {
 public:
  ScopedHandler(Handler (*set)(Handler), std::type_identity_t<Handler> handler)
      : set_(set), previous_(set(std::move(handler))) {}
  ~ScopedHandler() { set_(std::move(previous_)); }
  ScopedHandler(const ScopedHandler&) = delete;
  ScopedHandler& operator=(const ScopedHandler&) = delete;

 private:
  Handler (*set_)(Handler);
  Handler previous_;
};

struct Halt {
  int code = 0;
  std::string place;
};

// Runs `f`; the halt it ended in, or nothing when it returned.
template <typename F>
std::optional<Halt> halts(F&& f) {
  Halt seen;
  ScopedHandler handler(platform::set_halt_handler, [&seen](int code, const std::string& place, int) {
    seen = {code, place};
  });
  try {
    f();
  } catch (const platform::ProgramExit&) {
    return seen;
  }
  return std::nullopt;
}

// One station on a folder: its file system, clock, storage and six files.
struct Station {
  // `real_time`: the system clock, for stations in separate processes; otherwise a fake clock that a wait
  // moves.
  explicit Station(const std::string& dir, platform::FileSystem* file_system = nullptr,
                   bool real_time = false)
      : fs(file_system != nullptr ? file_system : &posix),
        storage(*fs, real_time ? static_cast<platform::Clock&>(system_clock) : clock, dir),
        files(storage) {}

  platform::PosixFileSystem posix;
  platform::FileSystem* fs;
  platform::FakeClock clock;
  platform::SystemClock system_clock;
  Storage storage;
  Files files;
  CopFile& COP = files.COP;
  AnnFile& ANN = files.ANN;
  PerFile& PER = files.PER;
  StaFile& STA = files.STA;
  WriFile& WRI = files.WRI;
  ProFile& PRO = files.PRO;
};

// Another program that holds the header lock (a write lock on byte 0) of a file for at most `ms`
// milliseconds: a process of its own, so that a station that waits for it without end still goes on when it
// ends.
class LockHolder {
 public:
  LockHolder(const std::string& path, int ms) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      int fd = ::open(path.c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = 0;
      fl.l_len = 1;
      if (fd < 0 || ::fcntl(fd, F_OFD_SETLKW, &fl) != 0) ::_exit(1);
      char c = 'L';
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      ::usleep(static_cast<useconds_t>(ms) * 1000);
      ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    held_ = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// A name padded to 20 characters, "NAME07" style.
inline std::string name_of(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "NAME%02d", i);
  return b;
}

}  // namespace quillard::storage::testing
